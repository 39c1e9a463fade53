#include "module/mbim_control.h"

#include <windows.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstring>

#include "module/mbim_command.h"
#include "module/mbn_api.h"

using Microsoft::WRL::ComPtr;

namespace q760 {
namespace {

// Undoes a successful CoInitializeEx when the call ends.
class ComApartment {
 public:
  ComApartment() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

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

// Sends the reset command to one interface. Returns the failing code, or S_OK
// once SetCommand was called (its own result only ends the loop).
HRESULT ResetOneInterface(IMbnInterface* mbnInterface, IMbnDeviceServicesManager* servicesManager,
                          const char* command, ULONG length, bool* keepGoing) {
  *keepGoing = false;
  MBN_READY_STATE readyState = MBN_READY_STATE_OFF;
  HRESULT hr = mbnInterface->GetReadyState(&readyState);
  if (FAILED(hr)) return hr;
  BSTR interfaceId = nullptr;
  hr = mbnInterface->get_InterfaceID(&interfaceId);
  if (FAILED(hr)) return hr;
  ComPtr<IMbnDeviceServicesContext> context;
  hr = servicesManager->GetDeviceServicesContext(interfaceId, &context);
  ::SysFreeString(interfaceId);
  if (FAILED(hr)) return hr;
  if (!context) return E_POINTER;
  BSTR serviceId = ::SysAllocString(kAtDeviceServiceId);
  ComPtr<IMbnDeviceService> service;
  hr = context->GetDeviceService(serviceId, &service);
  ::SysFreeString(serviceId);
  if (FAILED(hr)) return hr;
  if (!service) return E_POINTER;

  ULONG requestId = 1;
  BOOL sessionOpen = FALSE;
  service->get_IsCommandSessionOpen(&sessionOpen);
  if (sessionOpen) {
    requestId = 1;
    service->CloseCommandSession(&requestId);
  }
  requestId = 1;
  hr = service->OpenCommandSession(&requestId);
  if (FAILED(hr)) return hr;

  char payload[kMaxResetCommandLength];
  std::memcpy(payload, command, length);
  {
    BorrowedByteArray array(payload, length);
    ::Sleep(300);
    requestId = 1;
    const HRESULT setResult = service->SetCommand(kAtCommandId, array.get(), &requestId);
    requestId = 1;
    service->CloseCommandSession(&requestId);
    *keepGoing = SUCCEEDED(setResult);
  }
  return S_OK;
}

}  // namespace

int MbimControl::Run(Mode mode) {
  ComApartment apartment;
  if (FAILED(apartment.result())) return apartment.result();

  HRESULT result = S_OK;
  {
    ComPtr<IMbnInterfaceManager> interfaceManager;
    ComPtr<IMbnDeviceServicesManager> servicesManager;
    result = ::CoCreateInstance(CLSID_MbnInterfaceManager, nullptr, CLSCTX_ALL, IID_IMbnInterfaceManager,
                                reinterpret_cast<void**>(interfaceManager.GetAddressOf()));
    if (FAILED(result)) return result;
    result = ::CoCreateInstance(CLSID_MbnDeviceServicesManager, nullptr, CLSCTX_ALL, IID_IMbnDeviceServicesManager,
                                reinterpret_cast<void**>(servicesManager.GetAddressOf()));
    if (FAILED(result)) return result;

    SafeArrayOwner interfaces;
    result = interfaceManager->GetInterfaces(&interfaces.array);
    if (FAILED(result)) {
      std::printf("1 is mbim is not find  \n");
      return result;
    }
    if (mode == Mode::Check) return result;

    const char* command = mode == Mode::ResetSwReset ? kSwResetCommand : kCfunResetCommand;
    const ULONG length = mode == Mode::ResetSwReset ? kSwResetCommandLength : kCfunResetCommandLength;
    result = S_OK;
    if (interfaces.array == nullptr) return result;  // nothing listed, nothing to send
    LONG lower = 0;
    LONG upper = -1;
    result = ::SafeArrayGetLBound(interfaces.array, 1, &lower);
    if (FAILED(result)) return result;
    result = ::SafeArrayGetUBound(interfaces.array, 1, &upper);
    if (FAILED(result)) return result;
    for (LONG index = lower; index <= upper; ++index) {
      ComPtr<IMbnInterface> mbnInterface;
      IUnknown* element = nullptr;
      result = ::SafeArrayGetElement(interfaces.array, &index, &element);
      if (FAILED(result)) break;
      if (element == nullptr) {
        result = E_POINTER;
        break;
      }
      result = element->QueryInterface(IID_IMbnInterface, reinterpret_cast<void**>(mbnInterface.GetAddressOf()));
      element->Release();
      if (FAILED(result)) break;
      bool keepGoing = false;
      result = ResetOneInterface(mbnInterface.Get(), servicesManager.Get(), command, length, &keepGoing);
      if (!keepGoing) break;
    }
  }
  return result;
}

bool MbimControl::Check() { return Run(Mode::Check) == S_OK; }

bool MbimControl::Reset(Mode mode) { return Run(mode) == S_OK; }

}  // namespace q760
