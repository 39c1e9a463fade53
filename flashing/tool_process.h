#pragma once

// A console tool run with its standard output and error in one pipe, read
// as it writes. Nothing here polls: the read loop sleeps in one wait on the
// pipe's read and on the tool's process, so output is handed on as soon as
// it arrives and a silent tool costs no processor time.

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "support/handles.h"

namespace q760 {

// The flash tool's output pipe: full access for SYSTEM and Administrators
// (enabled: an elevated run, or LocalSystem) and nobody else.
constexpr const wchar_t* kToolPipeSddl = L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";

class ToolProcess {
 public:
  static constexpr DWORD kReadBufferBytes = 512;

  ToolProcess() = default;
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  static constexpr DWORD kPipeBufferBytes = 64 * 1024;
  static constexpr DWORD kPipeReadBytes = 16 * 1024;

  // The pipe. 0 on success, else the system error code.
  DWORD CreatePipe();
  // The pipe's name: random, so no other process can create it first or
  // connect to it before the tool's end does.
  const std::wstring& PipeName() const { return pipeName_; }
  // Starts `application` with `commandLine` (the text after the program's
  // name) in `currentFolder` (also its TEMP and TMP), hidden, its input from
  // NUL and both output handles on the pipe, through StartChild
  // (trust/child_start.h). 0 or the error code.
  DWORD Start(const std::wstring& application, const std::wstring& commandLine, const std::wstring& currentFolder);

  enum class ReadEnd {
    Stopped,    // onChunk asked to stop
    ToolEnded,  // the tool has ended and everything it wrote was handed on
    Silent,     // nothing arrived for `silenceLimitMs`
  };
  // Hands what the tool writes to `onChunk`, in chunks of at most
  // kReadBufferBytes, until it returns false, the tool has ended, or it stays
  // silent for `silenceLimitMs`. The pipe is read kPipeReadBytes at a time
  // (each read costs a call into the system), and each read is handed on as
  // reads of kReadBufferBytes one after the other would have taken it.
  // When the tool pauses for `quietMs` after some output, `onQuiet` is called
  // once (the owner shows what it has gathered) and the wait goes on.
  ReadEnd Read(const std::function<bool(std::string_view)>& onChunk, DWORD silenceLimitMs,
               const std::function<void()>& onQuiet = nullptr, DWORD quietMs = INFINITE);

  HANDLE Process() const { return process_.get(); }
  HANDLE PipeReadHandle() const { return readEnd_.get(); }
  DWORD ProcessId() const { return processId_; }
  // Ends the tool if it still runs.
  void Terminate();

 private:
  // Starts the next overlapped read unless one is in flight. Done: it
  // completed at once with `got` bytes.
  enum class Issued { Pending, Done, Broken };
  Issued IssueRead(DWORD& got);

  std::wstring pipeName_;
  UniqueFileHandle readEnd_;   // ours, overlapped
  UniqueFileHandle writeEnd_;  // the tool's, handed to it at its start
  UniqueHandle process_;
  UniqueHandle thread_;
  DWORD processId_ = 0;
  // The pending read's own event: a peek at the pipe must not reset it.
  UniqueHandle readDone_;
  OVERLAPPED overlapped_{};
  char buffer_[kPipeReadBytes] = {};
  bool readPending_ = false;
};

}  // namespace q760
