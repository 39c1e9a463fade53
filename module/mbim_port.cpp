#include "module/mbim_port.h"

#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "module/mbim_command.h"
#include "module/mbim_log.h"
#include "module/mbn_call.h"

using Microsoft::WRL::ComPtr;

namespace q760 {
namespace {

constexpr char kNoBufferText[] = "\r\nMbim Response but No Buffer\r\n";
constexpr int kDeviceServicesCookie = 16;  // the last of the 17 sink interfaces

std::string ToAnsi(const wchar_t* text) {
  if (text == nullptr || *text == L'\0') return std::string();
  const int size = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string result(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text, -1, &result[0], size, nullptr, nullptr);
  result.resize(static_cast<size_t>(size) - 1);
  return result;
}

class BString {
 public:
  explicit BString(const wchar_t* text) : value_(::SysAllocString(text)) {}
  BString() = default;
  ~BString() { ::SysFreeString(value_); }
  BString(const BString&) = delete;
  BString& operator=(const BString&) = delete;
  BSTR get() const { return value_; }
  BSTR* put() {
    ::SysFreeString(value_);
    value_ = nullptr;
    return &value_;
  }

 private:
  BSTR value_ = nullptr;
};

void Trace(const char* name) {
  std::printf("%s\n", name);
  std::fflush(stdout);
}

}  // namespace

class CMbimPort::HandlerScope {
 public:
  explicit HandlerScope(CMbimPort* port) : port_(port) { ::InterlockedIncrement(&port_->m_handlersRunning); }
  ~HandlerScope() { ::InterlockedDecrement(&port_->m_handlersRunning); }
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;

 private:
  CMbimPort* port_;
};

CMbimPort::CMbimPort() {
  hEvtWaitSetCommandFinished.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!hEvtWaitSetCommandFinished) MbimLibLog::Write("[error]CMbimPort(): NULL==hEvtWaitSetCommandFinished");
  m_hd_openSession.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!m_hd_openSession) MbimLibLog::Write("[error]CMbimPort(): NULL==m_hd_openSession");
  m_hd_closeSession.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!m_hd_closeSession) MbimLibLog::Write("[error]CMbimPort(): NULL==m_hd_closeSession");
}

CMbimPort::~CMbimPort() {
  if (IsOpened() == 1) Close();
  WaitUntilUnused();
  LetGoOfTheService();
}

MbnCaller& CMbimPort::Caller() {
  if (!m_caller) m_caller = std::make_unique<MbnCaller>();
  return *m_caller;
}

HRESULT CMbimPort::Call(const std::function<HRESULT()>& call) {
  if (m_callLeftBehind) return kMbnCallNotReturned;
  // The call's thread holds a reference of the port's own until it ends, so
  // that a port whose call was left behind is never freed under it: its
  // owner finds it still used (WaitUntilUnused) and keeps it.
  AddRef();
  CMbimPort* self = this;
  std::shared_ptr<void> holdsThePort(nullptr, [self](void*) { self->Release(); });
  auto result = std::make_shared<HRESULT>(kMbnCallNotReturned);
  if (Caller().Call(kMbnCallLimitMs, [call, result, holdsThePort] { *result = call(); })) return *result;
  // The service did not return: it would not answer this port's next call
  // either, so none is made (each would cost the whole bound again).
  m_callLeftBehind = true;
  MbimLibLog::Write("[error]A call into the Mobile Broadband service did not return within %u ms; left behind",
                    static_cast<unsigned>(kMbnCallLimitMs));
  return kMbnCallNotReturned;
}

void CMbimPort::LetGo(const std::function<void()>& release) {
  // A service that left a call hanging is not called again, not even to let
  // go: the references stay with the port, which its owner keeps.
  if (m_callLeftBehind) return;
  if (!Caller().Call(kMbnCallLimitMs, release)) m_callLeftBehind = true;
}

void CMbimPort::LetGoOfTheService() {
  if (m_callLeftBehind || (!m_pMbnInterfaceManager && !m_pMbnDeviceServicesManager)) return;
  // Letting go of an interface may be a call into the service too.
  auto interfaceManager = std::make_shared<ComPtr<IMbnInterfaceManager>>(std::move(m_pMbnInterfaceManager));
  auto servicesManager = std::make_shared<ComPtr<IMbnDeviceServicesManager>>(std::move(m_pMbnDeviceServicesManager));
  LetGo([interfaceManager, servicesManager] {
    interfaceManager->Reset();
    servicesManager->Reset();
  });
}

bool CMbimPort::WaitUntilUnused() {
  // A source keeps a reference on its sink while it delivers an event, so
  // once the unsubscribe has dropped the service's own reference the count
  // reaches zero when the last delivery in flight has returned - including
  // one that had not yet entered its handler. Bounded, so that a service
  // that never lets go can't hang the caller.
  const ULONGLONG deadline = ::GetTickCount64() + kUnusedWaitMs;
  for (;;) {
    if (::InterlockedCompareExchange(&m_refCount, 0, 0) == 0 &&
        ::InterlockedCompareExchange(&m_handlersRunning, 0, 0) == 0) {
      return true;
    }
    if (::GetTickCount64() >= deadline) return false;
    ::Sleep(10);
  }
}

HRESULT STDMETHODCALLTYPE CMbimPort::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (riid == IID_IUnknown || riid == IID_IMbnConnectionEvents) {
    *object = static_cast<IMbnConnectionEvents*>(this);
  } else if (riid == IID_IMbnInterfaceEvents) {
    *object = static_cast<IMbnInterfaceEvents*>(this);
  } else if (riid == IID_IMbnInterfaceManagerEvents) {
    *object = static_cast<IMbnInterfaceManagerEvents*>(this);
  } else if (riid == IID_IMbnRegistrationEvents) {
    *object = static_cast<IMbnRegistrationEvents*>(this);
  } else if (riid == IID_IMbnConnectionManagerEvents) {
    *object = static_cast<IMbnConnectionManagerEvents*>(this);
  } else if (riid == IID_IMbnPinManagerEvents) {
    *object = static_cast<IMbnPinManagerEvents*>(this);
  } else if (riid == IID_IMbnPinEvents) {
    *object = static_cast<IMbnPinEvents*>(this);
  } else if (riid == IID_IMbnSignalEvents) {
    *object = static_cast<IMbnSignalEvents*>(this);
  } else if (riid == IID_IMbnConnectionContextEvents) {
    *object = static_cast<IMbnConnectionContextEvents*>(this);
  } else if (riid == IID_IMbnConnectionProfileEvents) {
    *object = static_cast<IMbnConnectionProfileEvents*>(this);
  } else if (riid == IID_IMbnSmsEvents) {
    *object = static_cast<IMbnSmsEvents*>(this);
  } else if (riid == IID_IMbnServiceActivationEvents) {
    *object = static_cast<IMbnServiceActivationEvents*>(this);
  } else if (riid == IID_IMbnConnectionProfileManagerEvents) {
    *object = static_cast<IMbnConnectionProfileManagerEvents*>(this);
  } else if (riid == IID_IMbnRadioEvents) {
    *object = static_cast<IMbnRadioEvents*>(this);
  } else if (riid == IID_IMbnMultiCarrierEvents) {
    *object = static_cast<IMbnMultiCarrierEvents*>(this);
  } else if (riid == IID_IMbnDeviceServiceStateEvents) {
    *object = static_cast<IMbnDeviceServiceStateEvents*>(this);
  } else if (riid == IID_IMbnDeviceServicesEvents) {
    *object = static_cast<IMbnDeviceServicesEvents*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE CMbimPort::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&m_refCount)); }

ULONG STDMETHODCALLTYPE CMbimPort::Release() { return static_cast<ULONG>(::InterlockedDecrement(&m_refCount)); }

HRESULT CMbimPort::Open() {
  // The calls run on the port's own thread, in the multithreaded apartment
  // (module/mbn_call.h).
  auto interfaceManager = std::make_shared<ComPtr<IMbnInterfaceManager>>();
  HRESULT hr = Call([interfaceManager] {
    return ::CoCreateInstance(CLSID_MbnInterfaceManager, nullptr, CLSCTX_ALL, IID_IMbnInterfaceManager,
                              reinterpret_cast<void**>(interfaceManager->GetAddressOf()));
  });
  if (hr != kMbnCallNotReturned) m_pMbnInterfaceManager = *interfaceManager;
  if (FAILED(hr)) {
    MbimLibLog::Write("[error]Open() failed: IID_IMbnInterfaceManager");
    return hr;
  }
  auto servicesManager = std::make_shared<ComPtr<IMbnDeviceServicesManager>>();
  hr = Call([servicesManager] {
    return ::CoCreateInstance(CLSID_MbnDeviceServicesManager, nullptr, CLSCTX_ALL, IID_IMbnDeviceServicesManager,
                              reinterpret_cast<void**>(servicesManager->GetAddressOf()));
  });
  if (hr != kMbnCallNotReturned) m_pMbnDeviceServicesManager = *servicesManager;
  if (!m_pMbnDeviceServicesManager) {
    MbimLibLog::Write("[error]Open() failed: IID_IMbnDeviceServicesManager");
    return hr;
  }

  auto container = std::make_shared<ComPtr<IConnectionPointContainer>>();
  hr = Call([manager = m_pMbnDeviceServicesManager, container] {
    return manager->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(container->GetAddressOf()));
  });
  if (hr == kMbnCallNotReturned || !*container) {
    MbimLibLog::Write("[error]Open() failed: connPointContainer != NULL");
    if (hr == kMbnCallNotReturned) return hr;
  } else {
    auto found = std::make_shared<ComPtr<IConnectionPoint>>();
    hr = Call([container, found] {
      return (*container)->FindConnectionPoint(IID_IMbnDeviceServicesEvents, found->GetAddressOf());
    });
    ComPtr<IConnectionPoint>& point = m_connectionPoints[kDeviceServicesPoint];
    if (hr != kMbnCallNotReturned) point = *found;
    if (!point) {
      MbimLibLog::Write("[error]Open() failed: IID_IMbnDeviceServicesEventsp != NULL");
      if (hr == kMbnCallNotReturned) return hr;
    } else {
      auto cookie = std::make_shared<DWORD>(0);
      IMbnDeviceServicesEvents* sink = this;
      hr = Call([point, sink, cookie] { return point->Advise(sink, cookie.get()); });
      if (hr != kMbnCallNotReturned) m_adviseCookies[kDeviceServicesCookie] = *cookie;
      if (FAILED(hr)) {
        // The point stays set: Close tries to unsubscribe it and reports
        // what the service says to that.
        MbimLibLog::Write("[error]Open() failed: IID_IMbnDeviceServicesEventsp hResult = %x",
                          static_cast<unsigned>(hr));
        return hr;
      }
    }
  }
  m_bOpened = 1;
  MbimLibLog::Write("[ok]Open() success");
  return hr;
}

HRESULT CMbimPort::Close() {
  static const char* const kPointNames[kConnectionPointCount] = {
      "IMbnInterfaceManagerEventsp", "IMbnInterfaceEventsp", "IMbnSmsEventsp",
      "IMbnSignalEventsp",           "IMbnRadioEventsp",     "IMbnPinManagerEventsp",
      "IMbnPinEventsp",              "IMbnRegistrationEventsp", "IMbnDeviceServicesEventsp"};
  // Only the device-services point is ever subscribed; the others would keep
  // their cookie in the slot of their interface.
  static const int kCookieOf[kConnectionPointCount] = {2, 1, 10, 7, 13, 5, 6, 3, kDeviceServicesCookie};
  for (int slot = 0; slot < kConnectionPointCount; ++slot) {
    ComPtr<IConnectionPoint>& point = m_connectionPoints[slot];
    if (!point) continue;
    const DWORD cookie = m_adviseCookies[kCookieOf[slot]];
    const HRESULT hr = Call([point, cookie] { return point->Unadvise(cookie); });
    if (FAILED(hr)) {
      MbimLibLog::Write("[error]Close() failed: IID_%s hResult = %x", kPointNames[slot], static_cast<unsigned>(hr));
      return hr;
    }
    auto leaving = std::make_shared<ComPtr<IConnectionPoint>>(std::move(point));
    LetGo([leaving] { leaving->Reset(); });
  }
  if (WaitUntilUnused()) {
    hEvtWaitSetCommandFinished.reset();
    m_hd_openSession.reset();
    m_hd_closeSession.reset();
  } else {
    // A delivery is still running and may yet set one of the events: closed
    // now, its handle value could by then belong to another object. They
    // stay open with the object, which its owner keeps for the same reason.
    MbimLibLog::Write("[?]Close(): an event is still being delivered; the events are kept");
  }
  m_bOpened = 0;
  LetGoOfTheService();
  MbimLibLog::Write("[ok]Close() succeed");
  return S_OK;
}

int CMbimPort::IsOpened() { return m_bOpened; }

int CMbimPort::SendText(const char* text) {
  char buffer[kResponseCapacity] = {};
  if (text != nullptr) std::strncpy(buffer, text, sizeof buffer - 1);
  return SendData(buffer, static_cast<int>(std::strlen(buffer)));
}

ComPtr<IMbnInterface> CMbimPort::GetFirstInterface() {
  if (!m_pMbnInterfaceManager) return nullptr;
  // The listing, its first element and its state, in one bounded call: the
  // array's elements are the service's objects, let go of there too.
  struct Found {
    ComPtr<IMbnInterface> first;
    HRESULT listed = E_FAIL;
    HRESULT element = S_OK;
    HRESULT ready = S_OK;
    MBN_READY_STATE readyState = MBN_READY_STATE_OFF;
  };
  auto found = std::make_shared<Found>();
  const HRESULT hr = Call([manager = m_pMbnInterfaceManager, found] {
    SAFEARRAY* interfaces = nullptr;
    found->listed = manager->GetInterfaces(&interfaces);
    if (FAILED(found->listed)) return found->listed;
    LONG lower = 0;
    LONG upper = -1;
    if (interfaces != nullptr && SUCCEEDED(::SafeArrayGetLBound(interfaces, 1, &lower)) &&
        SUCCEEDED(::SafeArrayGetUBound(interfaces, 1, &upper)) && upper >= lower) {
      IUnknown* element = nullptr;
      found->element = ::SafeArrayGetElement(interfaces, &lower, &element);
      if (SUCCEEDED(found->element) && element != nullptr) {
        element->QueryInterface(IID_IMbnInterface, reinterpret_cast<void**>(found->first.GetAddressOf()));
        element->Release();
        found->ready = found->first ? found->first->GetReadyState(&found->readyState) : E_NOINTERFACE;
        if (FAILED(found->ready)) found->first.Reset();
      } else if (SUCCEEDED(found->element)) {
        found->element = E_POINTER;
      }
    }
    if (interfaces != nullptr) ::SafeArrayDestroy(interfaces);
    return S_OK;
  });
  if (hr == kMbnCallNotReturned || FAILED(found->listed)) {
    MbimLibLog::Write("[error]GetFirstInterface(): GetInterfaces hr=0x%x",
                      static_cast<unsigned>(hr == kMbnCallNotReturned ? hr : found->listed));
    return nullptr;
  }
  if (FAILED(found->element)) {
    MbimLibLog::Write("[error]GetFirstInterface(): SafeArrayGetElement hr=0x%x", static_cast<unsigned>(found->element));
  } else if (FAILED(found->ready)) {
    MbimLibLog::Write("[error]GetFirstInterface(): GetReadyState hr=0x%x", static_cast<unsigned>(found->ready));
  } else if (found->first) {
    MbimLibLog::Write("[ok]GetFirstInterface(): readyState=%d", static_cast<int>(found->readyState));
  }
  return found->first;
}

SAFEARRAY* CMbimPort::CharBufferToSafeArray(const char* bytes, int length) {
  SAFEARRAY* psa = nullptr;
  if (length >= 0 && (bytes != nullptr || length == 0)) {
    SAFEARRAYBOUND bound = {static_cast<ULONG>(length), 0};
    psa = ::SafeArrayCreate(VT_UI1, 1, &bound);
  }
  if (psa == nullptr) {
    MbimLibLog::Write("[?]CharBufferToSafeArray(): NULL == psa ");
    return nullptr;
  }
  for (LONG i = 0; i < length; ++i) {
    BYTE value = static_cast<BYTE>(bytes[i]);
    ::SafeArrayPutElement(psa, &i, &value);
  }
  return psa;
}

std::string CMbimPort::SafeArrayToText(SAFEARRAY* payload) {
  if (payload == nullptr) return std::string();
  VARTYPE type = VT_EMPTY;
  if (FAILED(::SafeArrayGetVartype(payload, &type)) || type != VT_UI1) return std::string();
  LONG lower = 0;
  LONG upper = -1;
  if (FAILED(::SafeArrayGetLBound(payload, 1, &lower)) || FAILED(::SafeArrayGetUBound(payload, 1, &upper))) {
    return std::string();
  }
  auto byteAt = [&](LONG index, BYTE* value) {
    if (index < lower || index > upper) return false;
    return SUCCEEDED(::SafeArrayGetElement(payload, &index, value));
  };
  unsigned long long length = 0;
  for (LONG i = 0; i < 4; ++i) {
    BYTE value = 0;
    if (!byteAt(i, &value)) return std::string();
    length |= static_cast<unsigned long long>(value) << (8 * i);
  }
  std::string text;
  for (unsigned long long i = 0; i < length; ++i) {
    BYTE value = 0;
    if (4 + i > static_cast<unsigned long long>(upper) || !byteAt(static_cast<LONG>(4 + i), &value)) break;
    text.push_back(static_cast<char>(value));
  }
  return text;
}

int CMbimPort::SendData(const char* bytes, int length) {
  int result = 1;
  MbimLibLog::Write("[]SendData() Enter\r\n");
  if (IsOpened() == 0) {
    MbimLibLog::Write("[error]SendData() error! Not Opened");
    return 1;
  }
  BString serviceId(kAtDeviceServiceId);
  if (serviceId.get() == nullptr) MbimLibLog::Write("[?]SendData()! NULL == VMR_UUID_STRING");

  ComPtr<IMbnInterface> mbnInterface = GetFirstInterface();
  if (!mbnInterface) {
    MbimLibLog::Write("[error]GetFirstInterface() error! pMbnInterface == NULL");
    return 1;
  }
  // Old signals must not be taken for this command's.
  ::ResetEvent(hEvtWaitSetCommandFinished.get());
  ::ResetEvent(m_hd_closeSession.get());
  ::ResetEvent(m_hd_openSession.get());

  // Each call's inputs and outputs are its own (module/mbn_call.h).
  auto interfaceId = std::make_shared<BString>();
  HRESULT hr = Call([mbnInterface, interfaceId] { return mbnInterface->get_InterfaceID(interfaceId->put()); });
  if (FAILED(hr)) MbimLibLog::Write("[error]SendData() error! get_InterfaceID() hr=0x%x", static_cast<unsigned>(hr));

  auto context = std::make_shared<ComPtr<IMbnDeviceServicesContext>>();
  hr = Call([manager = m_pMbnDeviceServicesManager, interfaceId, context] {
    return manager->GetDeviceServicesContext(interfaceId->get(), context->GetAddressOf());
  });
  if (hr == kMbnCallNotReturned || !*context) {
    MbimLibLog::Write("[error]SendData() error! NULL == pMbnDeviceServicesContext hr=0x%x",
                      static_cast<unsigned>(hr));
    return 1;
  }
  auto service = std::make_shared<ComPtr<IMbnDeviceService>>();
  hr = Call([context, service] {
    BString id(kAtDeviceServiceId);
    return (*context)->GetDeviceService(id.get(), service->GetAddressOf());
  });
  if (hr == kMbnCallNotReturned || !*service) {
    MbimLibLog::Write("[error]SendData() error! NULL == deviceService hr=0x%x", static_cast<unsigned>(hr));
    return 1;
  }
  const ComPtr<IMbnDeviceService> deviceService = *service;

  auto sessionWasOpen = std::make_shared<BOOL>(FALSE);
  Call([deviceService, sessionWasOpen] { return deviceService->get_IsCommandSessionOpen(sessionWasOpen.get()); });
  BOOL sessionOpen = *sessionWasOpen;
  if (!sessionOpen && !m_callLeftBehind) {
    MbimLibLog::Write("[?]SendData(): FALSE == IsCommandSessionOpened");
    auto issued = std::make_shared<ULONG>(0);
    IssueSession(m_openRequest);
    hr = Call([deviceService, issued] { return deviceService->OpenCommandSession(issued.get()); });
    const ULONG requestId = hr == kMbnCallNotReturned ? 0 : *issued;
    AwaitSession(m_openRequest, SUCCEEDED(hr), requestId);
    if (requestId == 0) MbimLibLog::Write("[?]SendData(): 0 == requestID");
    const DWORD opened =
        hr == kMbnCallNotReturned ? WAIT_TIMEOUT : ::WaitForSingleObject(m_hd_openSession.get(), kWaitMs);
    EndSession(m_openRequest);
    if (opened == WAIT_OBJECT_0) {
      MbimLibLog::Write("[ok]m_hd_openSession(): success");
      sessionOpen = TRUE;
    } else {
      MbimLibLog::Write("[?]m_hd_openSession(): time out");
    }
  }

  // The payload belongs to the call: one left behind may still read it.
  struct Command {
    SAFEARRAY* payload = nullptr;
    ULONG requestId = 0;
    DWORD error = 0;
    ~Command() {
      if (payload != nullptr) ::SafeArrayDestroy(payload);
    }
  };
  auto command = std::make_shared<Command>();
  command->payload = CharBufferToSafeArray(bytes, length);
  ::AcquireSRWLockExclusive(&m_commandLock);
  m_commandWait = CommandWait::Issuing;
  m_heldCompletions.clear();
  ::ReleaseSRWLockExclusive(&m_commandLock);
  hr = Call([deviceService, command] {
    const HRESULT result = deviceService->SetCommand(kAtCommandId, command->payload, &command->requestId);
    command->error = ::GetLastError();
    return result;
  });
  const ULONG requestId = hr == kMbnCallNotReturned ? 0 : command->requestId;
  const DWORD setCommandError = hr == kMbnCallNotReturned ? 0 : command->error;
  // A command whose call did not return was not answered: the next ReadData
  // fails as after a completion that never came.
  if (hr == kMbnCallNotReturned) dwResult = WAIT_TIMEOUT;
  ::AcquireSRWLockExclusive(&m_commandLock);
  m_commandWait = hr == S_OK ? CommandWait::Waiting : CommandWait::None;
  m_waitedRequestId = requestId;
  for (const Completion& held : m_heldCompletions) {
    if (m_commandWait == CommandWait::Waiting && held.requestId == requestId) {
      TakeCompletion(held);
    } else {
      DropCompletion(held);
    }
  }
  m_heldCompletions.clear();
  ::ReleaseSRWLockExclusive(&m_commandLock);
  if (FAILED(hr)) {
    MbimLibLog::Write("[?]SendData(): SetCommand hr = 0x%x", static_cast<unsigned>(hr));
    MbimLibLog::Write("[?]SendData(): SetCommand LastError = %d", static_cast<int>(setCommandError));
  }
  if (hr == S_OK) {
    dwResult = ::WaitForSingleObject(hEvtWaitSetCommandFinished.get(), kWaitMs);
    if (dwResult != 0) {
      MbimLibLog::Write("CMbimPort::MbimSetCommand Timeout...\n");
    } else {
      result = 0;
    }
    // From here on an answer to this command comes too late.
    ::AcquireSRWLockExclusive(&m_commandLock);
    m_commandWait = CommandWait::None;
    ::ReleaseSRWLockExclusive(&m_commandLock);
  }
  if (sessionOpen && !m_callLeftBehind) {
    auto issued = std::make_shared<ULONG>(0);
    IssueSession(m_closeRequest);
    hr = Call([deviceService, issued] { return deviceService->CloseCommandSession(issued.get()); });
    AwaitSession(m_closeRequest, SUCCEEDED(hr), hr == kMbnCallNotReturned ? 0 : *issued);
    if (FAILED(hr)) {
      MbimLibLog::Write("[?]SendData(): CloseCommandSession hr = 0x%x", static_cast<unsigned>(hr));
    } else {
      const DWORD closed = ::WaitForSingleObject(m_hd_closeSession.get(), kWaitMs);
      EndSession(m_closeRequest);
      MbimLibLog::Write(closed == WAIT_OBJECT_0 ? "[ok]m_hd_closeSession(): success"
                                                : "[?]m_hd_closeSession(): time out");
    }
  }

  // The command need not be terminated: log a terminated copy of its bytes.
  std::string shown;
  if (bytes != nullptr && length > 0) shown.assign(bytes, strnlen(bytes, static_cast<size_t>(length)));
  MbimLibLog::Write("[ok]SendData() Done! Data:%s ", shown.c_str());
  return result;
}

int CMbimPort::ReadData(char* buffer, int* length) {
  MbimLibLog::Write("[]ReadData() Enter");
  if (dwResult != 0) {
    const DWORD lastError = ::GetLastError();
    MbimLibLog::Write("[error]ReadData() error! dwResult = %d != WAIT_OBJECT_0", static_cast<int>(dwResult));
    if (dwResult == 0xFFFFFFFF) {
      MbimLibLog::Write("[error]WaitForSingleObject() param error,GetLastError() = %d", static_cast<int>(lastError));
    } else if (dwResult == WAIT_TIMEOUT) {
      MbimLibLog::Write("[error]WaitForSingleObject() 5000ms timeout,GetLastError() = %d",
                        static_cast<int>(lastError));
    } else {
      MbimLibLog::Write("[error]WaitForSingleObject() other error,GetLastError() = %d", static_cast<int>(lastError));
    }
    MbimLibLog::Write("[]SetEvent()");
    return 1;
  }
  if (buffer == nullptr || length == nullptr) return 1;
  const int capacity = *length > 0 ? *length : kDefaultReadCapacity;
  const int room = capacity - 1;  // keep one byte for the terminator

  const size_t n = std::strlen(szRetBuffer);
  if (n == 0) {
    const size_t copied = std::min(sizeof kNoBufferText - 1, static_cast<size_t>(room));
    std::memcpy(buffer, kNoBufferText, copied);
    buffer[copied] = '\0';
    MbimLibLog::Write("[]ReadData(): No Buffer Response");
    *length = 0;
  } else {
    const size_t copied = std::min(n, static_cast<size_t>(room));
    std::memcpy(buffer, szRetBuffer, copied);
    buffer[copied] = '\0';
    MbimLibLog::Write("[ok]ReadData() success:Data:%s Length=%d", buffer, static_cast<int>(copied));
    *length = static_cast<int>(copied);
  }
  MbimLibLog::Write("[]ReadData() Done");
  return 0;
}

// --- Device-service events: the three that carry the channel ---

HRESULT STDMETHODCALLTYPE CMbimPort::OnSetCommandComplete(IMbnDeviceService* deviceService, ULONG /*responseID*/,
                                                          SAFEARRAY* deviceServiceData, HRESULT status,
                                                          ULONG requestID) {
  HandlerScope scope(this);
  BString serviceId;
  if (deviceService != nullptr) deviceService->get_DeviceServiceID(serviceId.put());
  MbimLibLog::Write("[]OnSetCommandComplete get_DeviceServiceID(): %s ", ToAnsi(serviceId.get()).c_str());
  if (serviceId.get() == nullptr || _wcsicmp(serviceId.get(), kAtDeviceServiceId) != 0) {
    MbimLibLog::Write("[?]OnSetCommandComplete(): answer of another device service to request %lu dropped",
                      static_cast<unsigned long>(requestID));
    return S_OK;
  }
  const Completion completion{requestID, status, status == S_OK ? SafeArrayToText(deviceServiceData) : std::string()};
  ::AcquireSRWLockExclusive(&m_commandLock);
  if (m_commandWait == CommandWait::Issuing) {
    m_heldCompletions.push_back(completion);
  } else if (m_commandWait == CommandWait::Waiting && requestID == m_waitedRequestId) {
    TakeCompletion(completion);
  } else {
    DropCompletion(completion);
  }
  ::ReleaseSRWLockExclusive(&m_commandLock);
  return S_OK;
}

void CMbimPort::TakeCompletion(const Completion& completion) {
  std::memset(szRetBuffer, 0, sizeof szRetBuffer);
  if (completion.status == S_OK) {
    if (!completion.text.empty()) {
      std::strncpy(szRetBuffer, completion.text.c_str(), sizeof szRetBuffer - 1);
      MbimLibLog::Write("[]OnSetCommandComplete(): szRetBuffer = %s ", szRetBuffer);
    } else {
      MbimLibLog::Write("[]OnSetCommandComplete(): NULL = atResult.GetLength() ");
    }
  }
  m_commandWait = CommandWait::None;
  ::SetEvent(hEvtWaitSetCommandFinished.get());
  MbimLibLog::Write("[]SetEvent()be called on OnSetCommandComplete");
}

void CMbimPort::DropCompletion(const Completion& completion) const {
  if (m_commandWait == CommandWait::Waiting) {
    MbimLibLog::Write("[?]OnSetCommandComplete(): answer to request %lu dropped, waiting for request %lu",
                      static_cast<unsigned long>(completion.requestId), static_cast<unsigned long>(m_waitedRequestId));
  } else {
    MbimLibLog::Write("[?]OnSetCommandComplete(): answer to request %lu dropped, no command waits for it",
                      static_cast<unsigned long>(completion.requestId));
  }
}

void CMbimPort::IssueSession(SessionRequest& request) {
  ::AcquireSRWLockExclusive(&m_commandLock);
  request.wait = CommandWait::Issuing;
  request.held.clear();
  // A signal left from an earlier request must not end this one's wait.
  ::ResetEvent(request.done->get());
  ::ReleaseSRWLockExclusive(&m_commandLock);
}

void CMbimPort::AwaitSession(SessionRequest& request, bool issued, ULONG requestId) {
  ::AcquireSRWLockExclusive(&m_commandLock);
  request.wait = issued ? CommandWait::Waiting : CommandWait::None;
  request.requestId = requestId;
  for (ULONG held : request.held) {
    if (request.wait == CommandWait::Waiting && held == requestId) {
      TakeSession(request);
    } else {
      DropSession(request, held);
    }
  }
  request.held.clear();
  ::ReleaseSRWLockExclusive(&m_commandLock);
}

void CMbimPort::EndSession(SessionRequest& request) {
  ::AcquireSRWLockExclusive(&m_commandLock);
  request.wait = CommandWait::None;
  ::ReleaseSRWLockExclusive(&m_commandLock);
}

void CMbimPort::SessionCompleted(SessionRequest& request, IMbnDeviceService* service, ULONG requestId) {
  BString serviceId;
  if (service != nullptr) service->get_DeviceServiceID(serviceId.put());
  if (serviceId.get() == nullptr || _wcsicmp(serviceId.get(), kAtDeviceServiceId) != 0) {
    MbimLibLog::Write("[?]%s(): completion of another device service to request %lu dropped", request.event,
                      static_cast<unsigned long>(requestId));
    return;
  }
  ::AcquireSRWLockExclusive(&m_commandLock);
  if (request.wait == CommandWait::Issuing) {
    request.held.push_back(requestId);
  } else if (request.wait == CommandWait::Waiting && requestId == request.requestId) {
    TakeSession(request);
  } else {
    DropSession(request, requestId);
  }
  ::ReleaseSRWLockExclusive(&m_commandLock);
}

void CMbimPort::TakeSession(SessionRequest& request) {
  request.wait = CommandWait::None;
  ::SetEvent(request.done->get());
}

void CMbimPort::DropSession(const SessionRequest& request, ULONG requestId) const {
  if (request.wait == CommandWait::Waiting) {
    MbimLibLog::Write("[?]%s(): completion of request %lu dropped, waiting for request %lu", request.event,
                      static_cast<unsigned long>(requestId), static_cast<unsigned long>(request.requestId));
  } else {
    MbimLibLog::Write("[?]%s(): completion of request %lu dropped, no request waits for it", request.event,
                      static_cast<unsigned long>(requestId));
  }
}

HRESULT STDMETHODCALLTYPE CMbimPort::OnOpenCommandSessionComplete(IMbnDeviceService* deviceService, HRESULT,
                                                                  ULONG requestID) {
  HandlerScope scope(this);
  SessionCompleted(m_openRequest, deviceService, requestID);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMbimPort::OnCloseCommandSessionComplete(IMbnDeviceService* deviceService, HRESULT,
                                                                   ULONG requestID) {
  HandlerScope scope(this);
  SessionCompleted(m_closeRequest, deviceService, requestID);
  Trace("OnCloseCommandSessionComplete");
  return S_OK;
}

// --- The other handlers: never subscribed, so they only trace ---

HRESULT STDMETHODCALLTYPE CMbimPort::OnConnectComplete(IMbnConnection*, ULONG, HRESULT) {
  Trace("OnConnectComplete");
  MbimLibLog::Write("[ok]OnConnectComplete() success!");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnDisconnectComplete(IMbnConnection*, ULONG, HRESULT) {
  Trace("OnDisconnectComplete");
  MbimLibLog::Write("[ok]OnDisconnectComplete() succeed! ");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnConnectStateChange(IMbnConnection*) {
  Trace("OnConnectStateChange");
  MbimLibLog::Write("[ok]OnConnectStateChange() succeed! ");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnVoiceCallStateChange(IMbnConnection*) {
  Trace("OnVoiceCallStateChange");
  MbimLibLog::Write("[ok]OnVoiceCallStateChange() succeed! ");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMbimPort::OnInterfaceCapabilityAvailable(IMbnInterface*) {
  Trace("OnInterfaceCapabilityAvailable");
  MbimLibLog::Write("[ok]OnInterfaceCapabilityAvailable() succeed! ");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnSubscriberInformationChange(IMbnInterface*) {
  Trace("OnSubscriberInformationChange");
  MbimLibLog::Write("[ok]OnSubscriberInformationChange() succeed! ");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnReadyStateChange(IMbnInterface* mbnInterface) {
  Trace("OnReadyStateChange");
  MBN_READY_STATE readyState = MBN_READY_STATE_OFF;
  if (mbnInterface != nullptr && SUCCEEDED(mbnInterface->GetReadyState(&readyState))) {
    MbimLibLog::Write("[ok]OnReadyStateChange(): readyState=%d", static_cast<int>(readyState));
  } else {
    MbimLibLog::Write("[error]OnReadyStateChange(): GetReadyState failed");
  }
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnEmergencyModeChange(IMbnInterface*) {
  Trace("OnEmergencyModeChange");
  MbimLibLog::Write("[ok]OnEmergencyModeChange() succeed! ");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnHomeProviderAvailable(IMbnInterface*) {
  Trace("OnHomeProviderAvailable");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnPreferredProvidersChange(IMbnInterface*) {
  Trace("OnPreferredProvidersChange");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnSetPreferredProvidersComplete(IMbnInterface*, ULONG, HRESULT) {
  Trace("OnSetPreferredProvidersComplete");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnScanNetworkComplete(IMbnInterface*, ULONG, HRESULT) {
  Trace("OnScanNetworkComplete");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMbimPort::OnInterfaceArrival(IMbnInterface*) {
  Trace("OnInterfaceArrival");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnInterfaceRemoval(IMbnInterface*) {
  Trace("OnInterfaceRemoval");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMbimPort::OnRegisterModeAvailable(IMbnRegistration*) {
  Trace("OnRegisterModeAvailable");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnRegisterStateChange(IMbnRegistration* registration) {
  Trace("OnRegisterStateChange");
  if (registration == nullptr) return S_OK;
  MBN_REGISTER_STATE state = MBN_REGISTER_STATE_NONE;
  if (FAILED(registration->GetRegisterState(&state))) {
    MbimLibLog::Write("[error]OnRegisterStateChange(): GetRegisterState failed");
  }
  BString providerId;
  if (FAILED(registration->GetProviderID(providerId.put()))) {
    MbimLibLog::Write("[error]OnRegisterStateChange(): GetProviderID failed");
  }
  BString providerName;
  if (FAILED(registration->GetProviderName(providerName.put()))) {
    MbimLibLog::Write("[error]OnRegisterStateChange(): GetProviderName failed");
  }
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnPacketServiceStateChange(IMbnRegistration* registration) {
  Trace("OnPacketServiceStateChange");
  if (registration == nullptr) return S_OK;
  ULONG dataClass = 0;
  if (FAILED(registration->GetCurrentDataClass(&dataClass))) {
    MbimLibLog::Write("[error]OnPacketServiceStateChange(): GetCurrentDataClass failed");
  }
  ULONG networkError = 0;
  if (FAILED(registration->GetPacketAttachNetworkError(&networkError))) {
    MbimLibLog::Write("[error]OnPacketServiceStateChange(): GetPacketAttachNetworkError failed");
  }
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnSetRegisterModeComplete(IMbnRegistration*, ULONG, HRESULT) {
  Trace("OnSetRegisterModeComplete");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMbimPort::OnConnectionArrival(IMbnConnection*) {
  Trace("OnConnectionArrival");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnConnectionRemoval(IMbnConnection*) {
  Trace("OnConnectionRemoval");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMbimPort::OnPinListAvailable(IMbnPinManager*) {
  Trace("OnPinListAvailable");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnGetPinStateComplete(IMbnPinManager*, MBN_PIN_INFO, ULONG, HRESULT) {
  Trace("OnGetPinStateComplete");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnEnableComplete(IMbnPin*, MBN_PIN_INFO*, ULONG, HRESULT) {
  Trace("OnEnableComplete");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnDisableComplete(IMbnPin*, MBN_PIN_INFO*, ULONG, HRESULT) {
  Trace("OnDisableComplete");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnEnterComplete(IMbnPin*, MBN_PIN_INFO*, ULONG, HRESULT) {
  Trace("OnEnterComplete");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnChangeComplete(IMbnPin*, MBN_PIN_INFO*, ULONG, HRESULT) {
  Trace("OnChangeComplete");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnUnblockComplete(IMbnPin*, MBN_PIN_INFO*, ULONG, HRESULT) {
  Trace("OnUnblockComplete");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMbimPort::OnSignalStateChange(IMbnSignal* signal) {
  ULONG strength = 0;
  if (signal != nullptr) signal->GetSignalStrength(&strength);
  std::printf("OnSignalStateChange: strength=%lu\n", strength);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMbimPort::OnProvisionedContextListChange(IMbnConnectionContext*) {
  Trace("OnProvisionedContextListChange");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnSetProvisionedContextComplete(IMbnConnectionContext*, ULONG, HRESULT) {
  Trace("OnSetProvisionedContextComplete");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnProfileUpdate(IMbnConnectionProfile*) {
  Trace("OnProfileUpdate");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMbimPort::OnSmsConfigurationChange(IMbnSms*) {
  Trace("OnSmsConfigurationChange");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnSetSmsConfigurationComplete(IMbnSms*, ULONG, HRESULT) {
  Trace("OnSetSmsConfigurationComplete");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnSmsSendComplete(IMbnSms*, ULONG, HRESULT) {
  Trace("OnSmsSendComplete");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnSmsReadComplete(IMbnSms*, MBN_SMS_FORMAT, SAFEARRAY*, VARIANT_BOOL, ULONG,
                                                       HRESULT) {
  Trace("OnSmsReadComplete");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnSmsNewClass0Message(IMbnSms*, MBN_SMS_FORMAT, SAFEARRAY*) {
  Trace("OnSmsNewClass0Message");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnSmsDeleteComplete(IMbnSms*, ULONG, HRESULT) { return S_OK; }
HRESULT STDMETHODCALLTYPE CMbimPort::OnSmsStatusChange(IMbnSms* sms) {
  Trace("OnSmsStatusChange");
  MBN_SMS_STATUS_INFO status = {};
  if (sms != nullptr && FAILED(sms->GetSmsStatus(&status))) {
    MbimLibLog::Write("[error]OnSmsStatusChange(): GetSmsStatus failed");
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMbimPort::OnActivationComplete(IMbnServiceActivation*, SAFEARRAY*, ULONG, HRESULT,
                                                          ULONG) {
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnConnectionProfileArrival(IMbnConnectionProfile*) { return S_OK; }
HRESULT STDMETHODCALLTYPE CMbimPort::OnConnectionProfileRemoval(IMbnConnectionProfile*) { return S_OK; }

HRESULT STDMETHODCALLTYPE CMbimPort::OnRadioStateChange(IMbnRadio*) {
  Trace("OnRadioStateChange");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnSetSoftwareRadioStateComplete(IMbnRadio*, ULONG, HRESULT) {
  Trace("OnSetSoftwareRadioStateComplete");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMbimPort::OnSetHomeProviderComplete(IMbnMultiCarrier*, ULONG, HRESULT) { return S_OK; }
HRESULT STDMETHODCALLTYPE CMbimPort::OnCurrentCellularClassChange(IMbnMultiCarrier*) { return S_OK; }
HRESULT STDMETHODCALLTYPE CMbimPort::OnPreferredProvidersChange(IMbnMultiCarrier*) { return S_OK; }
HRESULT STDMETHODCALLTYPE CMbimPort::OnScanNetworkComplete(IMbnMultiCarrier*, ULONG, HRESULT) { return S_OK; }
HRESULT STDMETHODCALLTYPE CMbimPort::OnInterfaceCapabilityChange(IMbnMultiCarrier*) { return S_OK; }

HRESULT STDMETHODCALLTYPE CMbimPort::OnSessionsStateChange(BSTR, MBN_DEVICE_SERVICE_SESSIONS_STATE) {
  Trace("OnSessionsStateChange");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CMbimPort::OnQuerySupportedCommandsComplete(IMbnDeviceService*, SAFEARRAY*, HRESULT,
                                                                      ULONG) {
  Trace("OnQuerySupportedCommandsComplete");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnQueryCommandComplete(IMbnDeviceService*, ULONG, SAFEARRAY*, HRESULT, ULONG) {
  Trace("OnQueryCommandComplete");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnEventNotification(IMbnDeviceService*, ULONG, SAFEARRAY*) {
  Trace("OnEventNotification");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnOpenDataSessionComplete(IMbnDeviceService*, HRESULT, ULONG) {
  Trace("OnOpenDataSessionComplete");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnCloseDataSessionComplete(IMbnDeviceService*, HRESULT, ULONG) {
  Trace("OnCloseDataSessionComplete");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnWriteDataComplete(IMbnDeviceService*, HRESULT, ULONG) {
  Trace("OnWriteDataComplete");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnReadData(IMbnDeviceService*, SAFEARRAY*) {
  Trace("OnReadData");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE CMbimPort::OnInterfaceStateChange(BSTR, MBN_DEVICE_SERVICES_INTERFACE_STATE) {
  return S_OK;
}

}  // namespace q760
