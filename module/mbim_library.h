#pragma once

// The MBIM AT channel as four plain functions, also exported by the
// executable so that another program can load the channel from it. 32-bit
// export names are the standard-call decorated ones with fixed ordinals:
//   _MBIMPort_GetResponse@12 @1, _MBIMPort_Send@12 @2,
//   _MBIM_DllClose@4 @3, _MBIM_DllOpen@4 @4
// (module/mbim_exports_x86.def); the 64-bit build exports the plain names.
//
// Calling order: MBIM_DllOpen; for each command MBIMPort_Send, a pause of the
// caller's choosing, MBIMPort_GetResponse into a zeroed buffer; finally
// MBIM_DllClose - also after a failed open that set the handle. No lock is
// taken: one handle belongs to one thread at a time. Failing steps are
// written to c:\CorvaneLog\Mbim_LibLog.log.

#include <windows.h>

#if defined(_WIN64)
#define Q760_MBIM_EXPORT __declspec(dllexport)
#else
#define Q760_MBIM_EXPORT  // exported through the .def file, under the decorated names
#endif

namespace q760 {
class CMbimPort;
}

extern "C" {

// Makes a port and opens it. 0: opened. 1: no object could be made, *handle
// is null. Otherwise the failing COM result code (negative), and *handle is
// set all the same and must be closed.
Q760_MBIM_EXPORT int WINAPI MBIM_DllOpen(q760::CMbimPort** handle);

// Closes and destroys the port; the result of closing it. A null handle
// gives 1 and does nothing. A port the service still holds a second after
// closing (its unsubscribe failed) is kept instead of freed, so that a late
// event can never reach freed memory; the handle is invalid all the same.
Q760_MBIM_EXPORT int WINAPI MBIM_DllClose(q760::CMbimPort* handle);

// Sends `length` bytes exactly as given (no terminator or CR is added) as one
// AT command. 0 when the command completed within 3000 ms, else 1.
Q760_MBIM_EXPORT int WINAPI MBIMPort_Send(q760::CMbimPort* handle, const char* bytes, int length);

// The response to the last MBIMPort_Send. `*length` is in/out: on input the
// size of `buffer` in bytes when it is greater than 0, otherwise the buffer
// is taken to be 256 bytes. At most size - 1 bytes of the response are
// copied, followed by a zero byte, so nothing is written past the buffer and
// the text stays terminated; a longer response is cut. On output `*length`
// is the number of response bytes copied, 0 for an empty or failed
// response, for which the text "\r\nMbim Response but No Buffer\r\n" (cut the
// same way) is handed out. Returns 0 when the last command completed; 1
// when it did not, in which case buffer and length are not touched.
Q760_MBIM_EXPORT int WINAPI MBIMPort_GetResponse(q760::CMbimPort* handle, char* buffer, int* length);

}  // extern "C"
