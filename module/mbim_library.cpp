#include "module/mbim_library.h"

#include <new>

#include "module/mbim_log.h"
#include "module/mbim_port.h"

using q760::CMbimPort;

extern "C" {

int WINAPI MBIM_DllOpen(CMbimPort** handle) {
  if (handle == nullptr) return 1;
  *handle = new (std::nothrow) CMbimPort();
  if (*handle == nullptr) {
    q760::MbimLibLog::Write("[error]MBIM_DllOpen(): no memory for the port");
    return 1;
  }
  return (*handle)->Open();
}

int WINAPI MBIM_DllClose(CMbimPort* handle) {
  if (handle == nullptr) return 1;
  const int result = handle->Close();
  // A service that still holds the port (its unsubscribe failed, or an event
  // is still being delivered) may call into it later: then the port is kept,
  // a few bytes, rather than freed under the service.
  if (!handle->WaitUntilUnused()) {
    q760::MbimLibLog::Write("[error]MBIM_DllClose(): the service still holds the port; it is kept");
    return result;
  }
  delete handle;
  return result;
}

int WINAPI MBIMPort_Send(CMbimPort* handle, const char* bytes, int length) {
  if (handle == nullptr) return 1;
  return handle->SendData(bytes, length);
}

int WINAPI MBIMPort_GetResponse(CMbimPort* handle, char* buffer, int* length) {
  if (handle == nullptr) return 1;
  return handle->ReadData(buffer, length);
}

}  // extern "C"
