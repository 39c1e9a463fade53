#include "flashing/tool_process.h"

#include <sddl.h>

#include <vector>

#include "support/waits.h"
#include "trust/child_start.h"
#include "trust/system_random.h"

namespace q760 {
namespace {

bool RandomHex(ULONG bytes, std::wstring& hex) {
  std::vector<unsigned char> random(bytes);
  if (!SystemRandomBytes(random.data(), bytes)) return false;
  static const wchar_t digits[] = L"0123456789abcdef";
  hex.clear();
  for (unsigned char b : random) {
    hex.push_back(digits[b >> 4]);
    hex.push_back(digits[b & 15]);
  }
  return true;
}

}  // namespace

ToolProcess::~ToolProcess() {
  if (readPending_) {
    // The buffer and the OVERLAPPED belong to the read until it completes.
    ::CancelIoEx(readEnd_.get(), &overlapped_);
    DWORD ignored = 0;
    ::GetOverlappedResult(readEnd_.get(), &overlapped_, &ignored, TRUE);
  }
}

DWORD ToolProcess::CreatePipe() {
  // An anonymous pipe cannot be read overlapped, so it cannot be waited on
  // together with the tool's process. A named pipe can; its name is 128
  // random bits, so no other process can create it first (the first
  // instance must be ours), and its DACL lets only SYSTEM and Administrators
  // open it. Not the user's own SID: an administrator's unelevated processes
  // carry the same user SID and could connect before our own write end does
  // (pipe names can be listed) and feed the run a tool output of their own.
  std::wstring random;
  if (!RandomHex(16, random)) return ERROR_GEN_FAILURE;
  pipeName_ = L"\\\\.\\pipe\\Q760_FWUpdateTool." + random;
  PSECURITY_DESCRIPTOR made = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kToolPipeSddl, SDDL_REVISION_1, &made, nullptr)) {
    return ::GetLastError();
  }
  UniqueResource<LocalMemoryTraits> descriptor(made);
  SECURITY_ATTRIBUTES own{sizeof own, descriptor.get(), FALSE};
  readEnd_.reset(::CreateNamedPipeW(pipeName_.c_str(),
                                    PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                    PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                                    kPipeBufferBytes, 0, &own));
  if (!readEnd_) return ::GetLastError();
  readDone_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!readDone_) return ::GetLastError();
  // Not inheritable: the tool's start lists it, and makes it inheritable for
  // that start only.
  writeEnd_.reset(::CreateFileW(pipeName_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
  if (!writeEnd_) return ::GetLastError();
  return 0;
}

DWORD ToolProcess::Start(const std::wstring& application, const std::wstring& commandLine,
                         const std::wstring& currentFolder) {
  // Its own folder, never the program's current folder (often a downloads
  // folder, where anything may lie beside what the tool loads by name), and
  // that folder as its TEMP and TMP too.
  ChildStart start;
  start.application = application;
  start.commandLine = commandLine;
  start.currentFolder = currentFolder;
  start.tempFolder = currentFolder;
  start.output = writeEnd_.get();
  StartedChild started = StartChild(start);
  if (!started.Started()) return started.error;
  process_ = std::move(started.process);
  thread_ = std::move(started.thread);
  processId_ = started.processId;
  // Only the tool (and whatever it starts) holds the write end now, so the
  // pipe breaks once they are all gone.
  writeEnd_.reset();
  return 0;
}

ToolProcess::Issued ToolProcess::IssueRead(DWORD& got) {
  if (readPending_) return Issued::Pending;
  overlapped_ = OVERLAPPED{};
  // An event of the read's own: the read end's handle is also signalled by
  // other calls on it (a peek), which could take a completion's signal away.
  overlapped_.hEvent = readDone_.get();
  if (::ReadFile(readEnd_.get(), buffer_, sizeof buffer_, nullptr, &overlapped_)) {
    // Data was waiting: done at once, no wait needed.
    return ::GetOverlappedResult(readEnd_.get(), &overlapped_, &got, FALSE) ? Issued::Done : Issued::Broken;
  }
  if (::GetLastError() != ERROR_IO_PENDING) return Issued::Broken;
  readPending_ = true;
  return Issued::Pending;
}

ToolProcess::ReadEnd ToolProcess::Read(const std::function<bool(std::string_view)>& onChunk, DWORD silenceLimitMs,
                                       const std::function<void()>& onQuiet, DWORD quietMs) {
  bool toolEnded = false;
  bool quietDue = false;  // output arrived since onQuiet was last called
  ULONGLONG silentSince = ::GetTickCount64();
  for (;;) {
    DWORD got = 0;
    const Issued issued = IssueRead(got);
    if (issued == Issued::Broken) return ReadEnd::ToolEnded;  // pipe broken: no writer is left
    if (issued == Issued::Pending) {
      DWORD waitResult;
      if (toolEnded) {
        // The tool is gone: take what is already in the pipe, wait no longer.
        DWORD available = 0;
        waitResult = ::WaitForSingleObject(readDone_.get(), 0);
        if (waitResult == WAIT_TIMEOUT &&
            (!::PeekNamedPipe(readEnd_.get(), nullptr, 0, nullptr, &available, nullptr) || available == 0)) {
          return ReadEnd::ToolEnded;
        }
        if (waitResult == WAIT_TIMEOUT) waitResult = ::WaitForSingleObject(readDone_.get(), kToolLastOutputWaitMs);
        if (waitResult == WAIT_TIMEOUT) return ReadEnd::ToolEnded;
      } else {
        const HANDLE waits[] = {readDone_.get(), process_.get()};
        const ULONGLONG silent = ::GetTickCount64() - silentSince;
        const DWORD left = silent >= silenceLimitMs ? 0 : static_cast<DWORD>(silenceLimitMs - silent);
        const bool quietFirst = quietDue && onQuiet && quietMs < left;
        waitResult = ::WaitForMultipleObjects(2, waits, FALSE, quietFirst ? quietMs : left);
        if (waitResult == WAIT_TIMEOUT && quietFirst) {
          quietDue = false;
          onQuiet();
          continue;
        }
        if (waitResult == WAIT_TIMEOUT) return ReadEnd::Silent;
        if (waitResult == WAIT_OBJECT_0 + 1) {
          toolEnded = true;
          continue;
        }
      }
      const BOOL ok = ::GetOverlappedResult(readEnd_.get(), &overlapped_, &got, FALSE);
      readPending_ = false;
      if (!ok) return ReadEnd::ToolEnded;  // broken pipe: every writer has ended
    }
    if (got == 0) continue;
    silentSince = ::GetTickCount64();
    quietDue = true;
    // In chunks of kReadBufferBytes: what reads of that size, one after the
    // other, would have taken from the pipe.
    for (DWORD at = 0; at < got; at += kReadBufferBytes) {
      const DWORD size = got - at < kReadBufferBytes ? got - at : kReadBufferBytes;
      if (!onChunk(std::string_view(buffer_ + at, size))) return ReadEnd::Stopped;
    }
  }
}

void ToolProcess::Terminate() {
  if (process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) ::TerminateProcess(process_.get(), 0);
}

}  // namespace q760
