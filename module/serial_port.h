#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "support/handles.h"

namespace q760 {

// The module's serial AT port: opened once at 115200 baud, written a byte at
// a time and read without waiting for more than what has already arrived.
// Callers hold each conversation as write, sleep a fixed time, read.
//
// A byte write or a read that does not finish within its wait is cancelled,
// and the context is reused only after the cancelled transfer has completed;
// if it never completes, later transfers on that context are skipped (the
// write counts the byte as sent, the read returns 0) rather than started on
// an OVERLAPPED the driver may still write into. A read returns the bytes
// its cancelled transfer did move, and waits for the cancel only briefly.
class SerialPort {
 public:
  SerialPort();
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // 1 if the port is open afterwards (also when it already was; the name and
  // rate are then ignored), 0 on failure.
  int Open(const std::wstring& portName, int baudRate);
  int IsOpen() const { return Opened; }
  // Hands every byte to the port in order; returns `length`, or 0 when closed.
  int Write(const void* bytes, int length);
  // Zeroes `size` bytes of `buffer` and fills it with at most `size` of the
  // bytes already received. Returns the count, 0 when none are waiting.
  int Read(void* buffer, int size);
  int Close();

 private:
  int WriteByte(unsigned char byte);
  // FinishOverlappedTransfer on this port's handle, cancelling with CancelIoEx.
  DWORD FinishTransfer(OVERLAPPED& context, DWORD waitMs, DWORD cancelWaitMs, bool& stillInFlight);
  // True when `context` may carry a new transfer.
  bool ContextFree(OVERLAPPED& context, bool& stillInFlight);

  UniqueFileHandle Handle;
  OVERLAPPED ReadContext{};
  OVERLAPPED WriteContext{};
  UniqueHandle readEvent_;
  UniqueHandle writeEvent_;
  int Opened = 0;
  bool readInFlight_ = false;
  bool writeInFlight_ = false;
  // Transfers go through buffers of our own, so a transfer that outlives its
  // wait never lands in, or sends from, memory the caller has reused.
  unsigned char writeByte_ = 0;
  std::vector<char> readBuffer_;
};

// Waits up to `waitMs` for the overlapped transfer on `context` to finish.
// When it does not, `cancel` asks the driver to end it, and the function waits
// up to `cancelWaitMs` more for the cancelled transfer to complete. Returns
// the bytes the transfer moved, a cancelled one included. When even the
// cancelled transfer has not completed, returns 0 and sets `stillInFlight`:
// the context must not carry a new transfer until its event is set.
DWORD FinishOverlappedTransfer(HANDLE file, OVERLAPPED& context, DWORD waitMs, DWORD cancelWaitMs,
                               bool& stillInFlight, const std::function<void()>& cancel);

}  // namespace q760
