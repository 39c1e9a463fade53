#include "module/mbim_control.h"

#include <windows.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "module/mbim_command.h"
#include "module/mbn_call.h"
#include "module/mbn_api.h"
#include "support/waits.h"

using Microsoft::WRL::ComPtr;

namespace q760 {
namespace {

struct SafeArrayOwner {
  SAFEARRAY* array = nullptr;
  ~SafeArrayOwner() {
    if (array != nullptr) ::SafeArrayDestroy(array);
  }
};

// A one-dimensional byte array that points at `bytes` without copying them.
// The descriptor is released when this goes; the bytes stay the caller's.
class BorrowedByteArray {
 public:
  BorrowedByteArray(void* bytes, ULONG count) {
    // The Ex form records VT_UI1 in the descriptor, so that whoever reads
    // (or marshals) the array can ask its element type.
    if (FAILED(::SafeArrayAllocDescriptorEx(VT_UI1, 1, &array_))) {
      array_ = nullptr;
      return;
    }
    array_->cbElements = 1;
    array_->fFeatures |= FADF_STATIC | FADF_FIXEDSIZE;  // the data is not ours to free
    array_->rgsabound[0].cElements = count;
    array_->rgsabound[0].lLbound = 0;
    array_->pvData = bytes;
  }
  ~BorrowedByteArray() {
    if (array_ != nullptr) ::SafeArrayDestroyDescriptor(array_);
  }
  BorrowedByteArray(const BorrowedByteArray&) = delete;
  BorrowedByteArray& operator=(const BorrowedByteArray&) = delete;
  SAFEARRAY* get() const { return array_; }

 private:
  SAFEARRAY* array_ = nullptr;
};

// What the calls of one run hold: shared by the run and each call's thread,
// so that a call left behind past its bound still finds it (mbn_call.h).
struct Held {
  ComPtr<IMbnInterfaceManager> interfaceManager;
  ComPtr<IMbnDeviceServicesManager> servicesManager;
  SafeArrayOwner interfaces;
  ComPtr<IMbnInterface> mbnInterface;
  ComPtr<IMbnDeviceServicesContext> context;
  ComPtr<IMbnDeviceService> service;
};

// One call into the service with `held`, bounded; kMbnCallNotReturned when
// it did not return in time.
HRESULT Call(MbnCaller& caller, const std::shared_ptr<Held>& held, std::function<HRESULT(Held&)> call) {
  auto result = std::make_shared<HRESULT>(kMbnCallNotReturned);
  const bool returned = caller.Call(kMbnCallLimitMs, [held, call = std::move(call), result] { *result = call(*held); });
  return returned ? *result : kMbnCallNotReturned;
}

// Sends the reset command to one interface (held.mbnInterface). Returns the
// failing code, or S_OK once SetCommand was called (its own result only ends
// the loop).
HRESULT ResetOneInterface(MbnCaller& caller, const std::shared_ptr<Held>& held, const char* command, ULONG length, bool* keepGoing) {
  *keepGoing = false;
  HRESULT hr = Call(caller, held, [](Held& h) {
    MBN_READY_STATE readyState = MBN_READY_STATE_OFF;
    return h.mbnInterface->GetReadyState(&readyState);
  });
  if (FAILED(hr)) return hr;
  hr = Call(caller, held, [](Held& h) {
    BSTR interfaceId = nullptr;
    HRESULT result = h.mbnInterface->get_InterfaceID(&interfaceId);
    if (FAILED(result)) return result;
    result = h.servicesManager->GetDeviceServicesContext(interfaceId, h.context.ReleaseAndGetAddressOf());
    ::SysFreeString(interfaceId);
    return result;
  });
  if (FAILED(hr)) return hr;
  if (!held->context) return E_POINTER;
  hr = Call(caller, held, [](Held& h) {
    BSTR serviceId = ::SysAllocString(kAtDeviceServiceId);
    const HRESULT result = h.context->GetDeviceService(serviceId, h.service.ReleaseAndGetAddressOf());
    ::SysFreeString(serviceId);
    return result;
  });
  if (FAILED(hr)) return hr;
  if (!held->service) return E_POINTER;

  hr = Call(caller, held, [](Held& h) {
    BOOL sessionOpen = FALSE;
    h.service->get_IsCommandSessionOpen(&sessionOpen);
    if (sessionOpen) {
      ULONG requestId = 1;
      h.service->CloseCommandSession(&requestId);
    }
    ULONG requestId = 1;
    return h.service->OpenCommandSession(&requestId);
  });
  if (FAILED(hr)) return hr;

  // The payload is the call's own: a call left behind may still read it.
  auto payload = std::make_shared<std::vector<char>>(command, command + length);
  ::Sleep(kMbimCommandPauseMs);
  const HRESULT setResult = Call(caller, held, [payload](Held& h) {
    BorrowedByteArray array(payload->data(), static_cast<ULONG>(payload->size()));
    ULONG requestId = 1;
    return h.service->SetCommand(kAtCommandId, array.get(), &requestId);
  });
  if (setResult == kMbnCallNotReturned) return setResult;
  hr = Call(caller, held, [](Held& h) {
    ULONG requestId = 1;
    return h.service->CloseCommandSession(&requestId);
  });
  if (hr == kMbnCallNotReturned) return hr;
  *keepGoing = SUCCEEDED(setResult);
  return S_OK;
}

// The run's references are let go of on a call's thread too: letting go of
// an interface may itself be a call into the service.
void LetGo(MbnCaller& caller, std::shared_ptr<Held> held) {
  caller.Call(kMbnCallLimitMs, [held = std::move(held)]() mutable { held.reset(); });
}

HRESULT RunHeld(MbnCaller& caller, const std::shared_ptr<Held>& held, MbimControl::Mode mode) {
  HRESULT result = Call(caller, held, [](Held& h) {
    return ::CoCreateInstance(CLSID_MbnInterfaceManager, nullptr, CLSCTX_ALL, IID_IMbnInterfaceManager,
                              reinterpret_cast<void**>(h.interfaceManager.ReleaseAndGetAddressOf()));
  });
  if (FAILED(result)) return result;
  result = Call(caller, held, [](Held& h) {
    return ::CoCreateInstance(CLSID_MbnDeviceServicesManager, nullptr, CLSCTX_ALL, IID_IMbnDeviceServicesManager,
                              reinterpret_cast<void**>(h.servicesManager.ReleaseAndGetAddressOf()));
  });
  if (FAILED(result)) return result;

  result = Call(caller, held, [](Held& h) { return h.interfaceManager->GetInterfaces(&h.interfaces.array); });
  if (FAILED(result)) {
    std::printf("1 is mbim is not find  \n");
    return result;
  }
  if (mode == MbimControl::Mode::Check) return result;

  const bool swReset = mode == MbimControl::Mode::ResetSwReset;
  const char* command = swReset ? kSwResetCommand : kCfunResetCommand;
  const ULONG length = swReset ? kSwResetCommandLength : kCfunResetCommandLength;
  SAFEARRAY* interfaces = held->interfaces.array;
  if (interfaces == nullptr) return S_OK;  // nothing listed, nothing to send
  LONG lower = 0;
  LONG upper = -1;
  result = ::SafeArrayGetLBound(interfaces, 1, &lower);
  if (FAILED(result)) return result;
  result = ::SafeArrayGetUBound(interfaces, 1, &upper);
  if (FAILED(result)) return result;
  for (LONG index = lower; index <= upper; ++index) {
    result = Call(caller, held, [index](Held& h) {
      IUnknown* element = nullptr;
      LONG at = index;
      HRESULT found = ::SafeArrayGetElement(h.interfaces.array, &at, &element);
      if (FAILED(found)) return found;
      if (element == nullptr) return E_POINTER;
      found = element->QueryInterface(IID_IMbnInterface, reinterpret_cast<void**>(h.mbnInterface.ReleaseAndGetAddressOf()));
      element->Release();
      return found;
    });
    if (FAILED(result)) break;
    bool keepGoing = false;
    result = ResetOneInterface(caller, held, command, length, &keepGoing);
    if (!keepGoing) break;
  }
  return result;
}

}  // namespace

int MbimControl::Run(Mode mode) {
  // The calls run on a thread of their own, in the multithreaded apartment
  // (module/mbn_call.h).
  MbnCaller caller;
  auto held = std::make_shared<Held>();
  const HRESULT result = RunHeld(caller, held, mode);
  // After a call that did not return, the service is not called again, not
  // even to let go: its thread keeps what it holds.
  if (result != kMbnCallNotReturned) LetGo(caller, std::move(held));
  return result;
}

bool MbimControl::Check() { return Run(Mode::Check) == S_OK; }

bool MbimControl::Reset(Mode mode) { return Run(mode) == S_OK; }

}  // namespace q760
