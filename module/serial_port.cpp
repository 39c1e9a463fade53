#include "module/serial_port.h"

#include <algorithm>

#include "module/discovery_rules.h"
#include "support/waits.h"

namespace q760 {

// How long a cancelled transfer may take to complete before its context is
// given up on (support/waits.h): a write's is bounded by the driver's own
// write time-out (5000 ms) anyway. A read's is short: the caller is owed an
// answer within about the read's own 2000 ms, and a context given up on is
// only skipped (later reads return 0 until the driver lets go of it), never
// reused.
namespace {
constexpr DWORD kQueueBytes = 10000;
}  // namespace

SerialPort::SerialPort() = default;

SerialPort::~SerialPort() { Close(); }

int SerialPort::Open(const std::wstring& portName, int baudRate) {
  if (Opened == 1) return 1;
  const std::wstring path = ComDevicePath(portName);
  if (path.empty()) return 0;
  Handle.reset(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr));
  if (!Handle) return 0;

  ReadContext = OVERLAPPED{};
  WriteContext = OVERLAPPED{};
  readInFlight_ = writeInFlight_ = false;

  // Reads return at once with whatever is queued; a write may take 5 s.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = 5000;
  ::SetCommTimeouts(Handle.get(), &timeouts);

  readEvent_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  writeEvent_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ReadContext.hEvent = readEvent_.get();
  WriteContext.hEvent = writeEvent_.get();

  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  ::GetCommState(Handle.get(), &dcb);
  dcb.BaudRate = static_cast<DWORD>(baudRate);
  dcb.ByteSize = 8;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.XonLim = 256;
  dcb.XoffLim = 256;
  const bool stateSet = ::SetCommState(Handle.get(), &dcb) != 0;
  const bool queuesSet = ::SetupComm(Handle.get(), kQueueBytes, kQueueBytes) != 0;

  if (stateSet && queuesSet && readEvent_ && writeEvent_) {
    Opened = 1;
    return 1;
  }
  readEvent_.reset();
  writeEvent_.reset();
  Handle.reset();
  ReadContext = OVERLAPPED{};
  WriteContext = OVERLAPPED{};
  return 0;
}

int SerialPort::Write(const void* bytes, int length) {
  if (Opened == 0 || !Handle) return 0;
  const auto* data = static_cast<const unsigned char*>(bytes);
  int count = 0;
  for (int i = 0; i < length; ++i) count += WriteByte(data[i]);
  return count;
}

int SerialPort::WriteByte(unsigned char byte) {
  // A byte that cannot go out is counted all the same: the caller learns of
  // a silent module from the missing reply, not from the write.
  if (!ContextFree(WriteContext, writeInFlight_)) return 1;
  writeByte_ = byte;
  DWORD written = 0;
  ::ResetEvent(WriteContext.hEvent);
  if (::WriteFile(Handle.get(), &writeByte_, 1, &written, &WriteContext)) return 1;
  if (::GetLastError() != ERROR_IO_PENDING) return 1;
  FinishTransfer(WriteContext, kSerialByteWriteWaitMs, kSerialCancelWaitMs, writeInFlight_);
  return 1;
}

int SerialPort::Read(void* buffer, int size) {
  if (Opened == 0 || !Handle) return 0;
  if (size <= 0) return 0;
  std::fill_n(static_cast<char*>(buffer), size, '\0');
  DWORD errors = 0;
  COMSTAT status{};
  ::ClearCommError(Handle.get(), &errors, &status);
  if (status.cbInQue == 0) return 0;
  if (!ContextFree(ReadContext, readInFlight_)) return 0;
  const DWORD wanted = std::min<DWORD>(status.cbInQue, static_cast<DWORD>(size));
  readBuffer_.resize(wanted);
  DWORD got = 0;
  ::ResetEvent(ReadContext.hEvent);
  if (!::ReadFile(Handle.get(), readBuffer_.data(), wanted, &got, &ReadContext)) {
    got = ::GetLastError() == ERROR_IO_PENDING ? FinishTransfer(ReadContext, kSerialReadWaitMs, kSerialReadCancelWaitMs,
                                                                readInFlight_)
                                               : 0;
  }
  got = std::min(got, wanted);
  std::copy_n(readBuffer_.data(), got, static_cast<char*>(buffer));
  return static_cast<int>(got);
}

DWORD SerialPort::FinishTransfer(OVERLAPPED& context, DWORD waitMs, DWORD cancelWaitMs, bool& stillInFlight) {
  HANDLE file = Handle.get();
  return FinishOverlappedTransfer(file, context, waitMs, cancelWaitMs, stillInFlight,
                                  [file, &context] { ::CancelIoEx(file, &context); });
}

DWORD FinishOverlappedTransfer(HANDLE file, OVERLAPPED& context, DWORD waitMs, DWORD cancelWaitMs,
                               bool& stillInFlight, const std::function<void()>& cancel) {
  DWORD moved = 0;
  if (::WaitForSingleObject(context.hEvent, waitMs) != WAIT_OBJECT_0) {
    // Timed out: take the transfer back before the context is used again.
    cancel();
    if (::WaitForSingleObject(context.hEvent, cancelWaitMs) != WAIT_OBJECT_0) {
      stillInFlight = true;
      return 0;
    }
  }
  // Also reports the count of a transfer that ended cancelled: what it moved
  // before the cancel is in the caller's buffer.
  ::GetOverlappedResult(file, &context, &moved, FALSE);
  return moved;
}

bool SerialPort::ContextFree(OVERLAPPED& context, bool& stillInFlight) {
  if (!stillInFlight) return true;
  if (::WaitForSingleObject(context.hEvent, 0) != WAIT_OBJECT_0) return false;
  stillInFlight = false;
  return true;
}

int SerialPort::Close() {
  if (Opened == 0 || !Handle) return 1;
  // Nothing may complete into the contexts or signal their events once
  // these are gone.
  if (readInFlight_ || writeInFlight_) {
    ::CancelIoEx(Handle.get(), nullptr);
    if (readInFlight_) ::WaitForSingleObject(ReadContext.hEvent, kSerialCancelWaitMs);
    if (writeInFlight_) ::WaitForSingleObject(WriteContext.hEvent, kSerialCancelWaitMs);
  }
  Handle.reset();
  readEvent_.reset();
  writeEvent_.reset();
  ReadContext = OVERLAPPED{};
  WriteContext = OVERLAPPED{};
  readInFlight_ = writeInFlight_ = false;
  Opened = 0;
  return 1;
}

}  // namespace q760
