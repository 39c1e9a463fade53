// A stand-in for the Windows Mobile Broadband service, as far as the updater
// uses it: the interface list, device-services contexts, the module's AT
// device service with command sessions and SetCommand, and the
// IMbnDeviceServicesEvents connection point. Completions arrive on threads
// of the stand-in's own, as they do from the real service. What it does is
// set by the test's scenario in the registry (standin_settings.h).

#include <windows.h>
#include <oleauto.h>
#include <olectl.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "module/mbn_api.h"
#include "testkit/mbn_standin/standin_settings.h"

namespace mbnstandin {
namespace {

std::atomic<long> liveObjects{0};
std::atomic<unsigned long> nextRequestId{100};
std::mutex journalLock;

// --- Scenario -------------------------------------------------------------

DWORD ReadDword(const wchar_t* subkey, const std::wstring& name, DWORD fallback) {
  std::wstring path = kScenarioKey;
  if (subkey != nullptr) path = path + L"\\" + subkey;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size) ==
      ERROR_SUCCESS) {
    return value;
  }
  return fallback;
}

void WriteDword(const std::wstring& name, DWORD value) {
  ::RegSetKeyValueW(HKEY_CURRENT_USER, kScenarioKey, name.c_str(), REG_DWORD, &value, sizeof value);
}

bool ReadBinary(const wchar_t* subkey, const std::wstring& name, std::string* out) {
  const std::wstring path = std::wstring(kScenarioKey) + L"\\" + subkey;
  DWORD size = 0;
  if (::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_REG_BINARY, nullptr, nullptr, &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  out->assign(size, '\0');
  return size == 0 || ::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_REG_BINARY, nullptr,
                                     &(*out)[0], &size) == ERROR_SUCCESS;
}

std::wstring ReadString(const std::wstring& name) {
  wchar_t text[260] = {};
  DWORD size = sizeof text;
  if (::RegGetValueW(HKEY_CURRENT_USER, kScenarioKey, name.c_str(), RRF_RT_REG_SZ, nullptr, text, &size) !=
      ERROR_SUCCESS) {
    return std::wstring();
  }
  return text;
}

void Journal(const std::string& event, int interfaceIndex, const std::string& bytes) {
  std::lock_guard<std::mutex> hold(journalLock);
  FILE* file = _wfopen(kJournalPath, L"ab");
  if (file == nullptr) return;
  const std::wstring escaped = Escape(bytes);
  std::fprintf(file, "%llu %s %d %ls\n", static_cast<unsigned long long>(::GetTickCount64()), event.c_str(),
               interfaceIndex, escaped.c_str());
  std::fclose(file);
}

std::wstring InterfaceIdOf(int index) {
  wchar_t text[64];
  std::swprintf(text, 64, L"{5D1C0000-0000-4000-8000-00000000000%d}", index);
  return text;
}

int InterfaceIndexOf(const wchar_t* id) {
  for (int i = 0; i < 10; ++i) {
    if (id != nullptr && InterfaceIdOf(i) == id) return i;
  }
  return -1;
}

std::string PayloadOf(const std::string& text) {
  const unsigned long n = static_cast<unsigned long>(text.size());
  std::string payload;
  for (int i = 0; i < 4; ++i) payload.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  return payload + text;
}

// A VT_UI1 array holding `bytes` (null if it cannot be made).
SAFEARRAY* ByteArray(const std::string& bytes) {
  SAFEARRAYBOUND bound = {static_cast<ULONG>(bytes.size()), 0};
  SAFEARRAY* array = ::SafeArrayCreate(VT_UI1, 1, &bound);
  if (array != nullptr && !bytes.empty()) {
    BYTE* target = nullptr;
    ::SafeArrayAccessData(array, reinterpret_cast<void**>(&target));
    std::memcpy(target, bytes.data(), bytes.size());
    ::SafeArrayUnaccessData(array);
  }
  return array;
}

// Carries one command to the simulated module's COM port and brings its
// answer back. The module's device-service handler takes one whole command
// per SetCommand, so the command is handed to the AT parser ended by CR.
std::string AskSimulatedModule(const std::wstring& port, const std::string& command) {
  const std::wstring path = L"\\\\.\\" + port;
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::string();
  COMMTIMEOUTS timeouts = {};
  timeouts.ReadIntervalTimeout = 100;
  timeouts.ReadTotalTimeoutConstant = 800;
  ::SetCommTimeouts(handle, &timeouts);
  std::string line = command;
  while (!line.empty() && line.back() == '\0') line.pop_back();
  if (line.empty() || line.back() != '\n') line += "\r";
  DWORD done = 0;
  ::WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
  std::string reply;
  char chunk[512];
  while (::ReadFile(handle, chunk, sizeof chunk, &done, nullptr) && done > 0) {
    reply.append(chunk, done);
    if (reply.find("OK\r\n") != std::string::npos || reply.find("ERROR") != std::string::npos) break;
  }
  ::CloseHandle(handle);
  return reply;
}

// --- COM plumbing -----------------------------------------------------------

template <typename Derived, typename... Interfaces>
class Object : public Interfaces... {
 public:
  Object() { ++liveObjects; }
  virtual ~Object() { --liveObjects; }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --refs_;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown) {
      *object = static_cast<IUnknown*>(static_cast<typename First<Interfaces...>::Type*>(this));
    } else if (!((riid == __uuidof(Interfaces) ? (*object = static_cast<Interfaces*>(this), true) : false) || ...)) {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }

 private:
  template <typename T, typename...>
  struct First {
    using Type = T;
  };
  std::atomic<long> refs_{1};
};

// The subscribers of one device-services manager.
struct Subscribers {
  std::mutex lock;
  std::vector<std::pair<DWORD, IMbnDeviceServicesEvents*>> sinks;
  DWORD nextCookie = 1;

  std::vector<IMbnDeviceServicesEvents*> Snapshot() {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<IMbnDeviceServicesEvents*> copy;
    for (auto& entry : sinks) {
      entry.second->AddRef();
      copy.push_back(entry.second);
    }
    return copy;
  }
};

class Interface final : public Object<Interface, IMbnInterface> {
 public:
  explicit Interface(int index) : index_(index) {}
  HRESULT STDMETHODCALLTYPE get_InterfaceID(BSTR* id) override {
    *id = ::SysAllocString(InterfaceIdOf(index_).c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetReadyState(MBN_READY_STATE* state) override {
    *state = MBN_READY_STATE_INITIALIZED;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetInterfaceCapability(MBN_INTERFACE_CAPS*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSubscriberInformation(IMbnSubscriberInformation**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InEmergencyMode(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetHomeProvider(MBN_PROVIDER*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPreferredProviders(SAFEARRAY**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetPreferredProviders(SAFEARRAY*, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetVisibleProviders(ULONG*, SAFEARRAY**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ScanNetwork(ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetConnection(IMbnConnection**) override { return E_NOTIMPL; }

 private:
  int index_;
};

class InterfaceManager final : public Object<InterfaceManager, IMbnInterfaceManager> {
 public:
  HRESULT STDMETHODCALLTYPE GetInterface(LPCWSTR, IMbnInterface**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetInterfaces(SAFEARRAY** interfaces) override {
    if (interfaces == nullptr) return E_POINTER;
    const LONG count = static_cast<LONG>(ReadDword(nullptr, L"Interfaces", 1));
    Journal("list_interfaces", count, "");
    if (ReadDword(nullptr, L"ListingNeverReturns", 0) == 1) {
      for (;;) ::Sleep(INFINITE);
    }
    SAFEARRAYBOUND bound = {static_cast<ULONG>(count), 0};
    *interfaces = ::SafeArrayCreate(VT_UNKNOWN, 1, &bound);
    if (*interfaces == nullptr) return E_OUTOFMEMORY;
    for (LONG i = 0; i < count; ++i) {
      IUnknown* element = static_cast<IMbnInterface*>(new Interface(static_cast<int>(i)));
      ::SafeArrayPutElement(*interfaces, &i, element);  // takes its own reference
      element->Release();
    }
    return S_OK;
  }
};

class DeviceService;

struct DeliveryTask {
  std::function<void()> work;
  DWORD delayMs;
};

// A thread procedure is a standard-call function; a lambda is not one in the
// 32-bit build.
DWORD WINAPI RunDelivery(void* parameter) {
  std::unique_ptr<DeliveryTask> job(static_cast<DeliveryTask*>(parameter));
  ::Sleep(job->delayMs);
  job->work();
  return 0;
}

// Runs `work` on a thread of its own, as the service delivers its events.
void Deliver(std::function<void()> work, DWORD delayMs) {
  auto* task = new DeliveryTask{std::move(work), delayMs};
  HANDLE thread = ::CreateThread(nullptr, 0, RunDelivery, task, 0, nullptr);
  if (thread != nullptr) {
    ::CloseHandle(thread);
  } else {
    delete task;
  }
}

class DeviceService final : public Object<DeviceService, IMbnDeviceService> {
 public:
  DeviceService(int index, std::shared_ptr<Subscribers> subscribers, std::wstring serviceId = kServiceId)
      : index_(index), subscribers_(std::move(subscribers)), serviceId_(std::move(serviceId)) {}

  HRESULT STDMETHODCALLTYPE OpenCommandSession(ULONG* requestID) override {
    const ULONG id = nextRequestId++;
    if (requestID != nullptr) *requestID = id;
    Journal("open_session", index_, "");
    SetSessionOpen(true);
    if (ReadDword(nullptr, L"OpenSession", 0) == 1) return S_OK;  // the completion never comes
    const DWORD behaviour = ReadDword(nullptr, L"SessionAnswers", SessionsAnswer);
    auto other = OtherServiceFor(behaviour);
    Notify([id, other](IMbnDeviceServicesEvents* sink, IMbnDeviceService* self) {
      if (other) {
        sink->OnOpenCommandSessionComplete(self, S_OK, id + 1000);
        sink->OnOpenCommandSessionComplete(other.get(), S_OK, id);
      }
      sink->OnOpenCommandSessionComplete(self, S_OK, id);
    }, behaviour == SessionOpensLate ? ReadDword(nullptr, L"LateAnswerMs", kLateAnswerMs) : 5);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CloseCommandSession(ULONG* requestID) override {
    const ULONG id = nextRequestId++;
    if (requestID != nullptr) *requestID = id;
    Journal("close_session", index_, "");
    SetSessionOpen(false);
    auto other = OtherServiceFor(ReadDword(nullptr, L"SessionAnswers", SessionsAnswer));
    Notify([id, other](IMbnDeviceServicesEvents* sink, IMbnDeviceService* self) {
      if (other) {
        sink->OnCloseCommandSessionComplete(self, S_OK, id + 1000);
        sink->OnCloseCommandSessionComplete(other.get(), S_OK, id);
      }
      sink->OnCloseCommandSessionComplete(self, S_OK, id);
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCommand(ULONG commandID, SAFEARRAY* data, ULONG* requestID) override {
    if (data == nullptr) return E_POINTER;
    std::string bytes;
    BYTE* raw = nullptr;
    if (FAILED(::SafeArrayAccessData(data, reinterpret_cast<void**>(&raw)))) return E_INVALIDARG;
    bytes.assign(reinterpret_cast<char*>(raw), data->rgsabound[0].cElements);
    ::SafeArrayUnaccessData(data);
    VARTYPE type = VT_EMPTY;
    const bool typed = SUCCEEDED(::SafeArrayGetVartype(data, &type));
    Journal(typed && type == VT_UI1 ? "set_command" : "set_command_untyped", index_, bytes);
    if (commandID != 1) return E_INVALIDARG;

    const std::wstring name = Escape(bytes);
    const DWORD behaviour = ReadDword(L"Behaviour", name, ReadDword(nullptr, L"Command", Answer));
    if (behaviour == FailSetCommand) return E_FAIL;
    if (behaviour == NeverReturns) {
      for (;;) ::Sleep(INFINITE);
    }
    const ULONG id = nextRequestId++;
    if (requestID != nullptr) *requestID = id;
    if (behaviour == NeverComplete) return S_OK;
    if (behaviour == FailureStatus) {
      Notify([id](IMbnDeviceServicesEvents* sink, IMbnDeviceService* self) {
        sink->OnSetCommandComplete(self, 1, nullptr, E_FAIL, id);
      });
      return S_OK;
    }
    std::string payload;
    const bool scripted = ReadBinary(L"Replies", name, &payload);
    const std::wstring port = ReadString(L"Port");
    const bool late = behaviour == LateAnswer;
    const int index = index_;
    // Another device service of the same interface, for a stray answer.
    std::shared_ptr<IMbnDeviceService> other;
    if (behaviour == StrayAnswersFirst) {
      other.reset(new DeviceService(index_, subscribers_, L"{00000000-0000-4000-8000-0000000000aa}"),
                  [](IMbnDeviceService* service) { service->Release(); });
    }
    Notify([id, scripted, payload, port, bytes, late, index, other](IMbnDeviceServicesEvents* sink, IMbnDeviceService* self) {
      const std::string answer = scripted ? payload : PayloadOf(port.empty() ? std::string() : AskSimulatedModule(port, bytes));
      if (sink == nullptr) return;  // nobody listens: the module still got the command
      if (other) {
        SAFEARRAY* stray = ByteArray(PayloadOf(kStrayReply));
        sink->OnSetCommandComplete(self, 1, stray, S_OK, id + 1000);
        sink->OnSetCommandComplete(other.get(), 1, stray, S_OK, id);
        if (stray != nullptr) ::SafeArrayDestroy(stray);
      }
      SAFEARRAY* array = ByteArray(answer);
      sink->OnSetCommandComplete(self, 1, array, S_OK, id);
      if (late) Journal("set_command_delivered", index, bytes);
      if (array != nullptr) ::SafeArrayDestroy(array);
    }, late ? ReadDword(nullptr, L"LateAnswerMs", kLateAnswerMs) : 5, true);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DeviceServiceID(BSTR* id) override {
    *id = ::SysAllocString(serviceId_.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_InterfaceID(BSTR* id) override {
    *id = ::SysAllocString(InterfaceIdOf(index_).c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsCommandSessionOpen(BOOL* value) override {
    *value = (ReadDword(nullptr, L"OpenSessions", 0) >> index_) & 1 ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsDataSessionOpen(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QuerySupportedCommands(ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryCommand(ULONG, SAFEARRAY*, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenDataSession(ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CloseDataSession(ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE WriteData(SAFEARRAY*, ULONG*) override { return E_NOTIMPL; }

 private:
  // Another device service of the same interface, for stray session
  // completions; null unless the scenario asks for them.
  std::shared_ptr<IMbnDeviceService> OtherServiceFor(DWORD sessionBehaviour) {
    std::shared_ptr<IMbnDeviceService> other;
    if (sessionBehaviour == SessionStraysFirst) {
      other.reset(new DeviceService(index_, subscribers_, L"{00000000-0000-4000-8000-0000000000aa}"),
                  [](IMbnDeviceService* service) { service->Release(); });
    }
    return other;
  }
  void SetSessionOpen(bool open) {
    DWORD sessions = ReadDword(nullptr, L"OpenSessions", 0);
    sessions = open ? (sessions | (1u << index_)) : (sessions & ~(1u << index_));
    WriteDword(L"OpenSessions", sessions);
  }
  // Calls `event` for every subscriber, on a thread of the stand-in's own.
  // The subscribers are taken (with a reference each) when the event is
  // raised, as a real source does; one that unsubscribes meanwhile still
  // gets it.
  // With `evenUnheard`, an event nobody subscribed to still runs once, with
  // no sink: a command sent without a subscription (the reset) must still
  // reach the simulated module.
  void Notify(std::function<void(IMbnDeviceServicesEvents*, IMbnDeviceService*)> event, DWORD delayMs = 5,
              bool evenUnheard = false) {
    std::vector<IMbnDeviceServicesEvents*> sinks = subscribers_->Snapshot();
    AddRef();
    Deliver(
        [this, sinks, event, evenUnheard]() {
          if (sinks.empty() && evenUnheard) event(nullptr, this);
          for (IMbnDeviceServicesEvents* sink : sinks) {
            event(sink, this);
            sink->Release();
          }
          Release();
        },
        delayMs);
  }

  int index_;
  std::shared_ptr<Subscribers> subscribers_;
  std::wstring serviceId_;
};

class ServicesContext final : public Object<ServicesContext, IMbnDeviceServicesContext> {
 public:
  ServicesContext(int index, std::shared_ptr<Subscribers> subscribers)
      : index_(index), subscribers_(std::move(subscribers)) {}
  HRESULT STDMETHODCALLTYPE GetDeviceService(BSTR id, IMbnDeviceService** service) override {
    if (service == nullptr) return E_POINTER;
    *service = nullptr;
    if (id == nullptr || _wcsicmp(id, kServiceId) != 0) return E_INVALIDARG;
    *service = new DeviceService(index_, subscribers_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumerateDeviceServices(SAFEARRAY**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_MaxCommandSize(ULONG* size) override {
    *size = 4096;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_MaxDataSize(ULONG* size) override {
    *size = 4096;
    return S_OK;
  }

 private:
  int index_;
  std::shared_ptr<Subscribers> subscribers_;
};

class ConnectionPoint final : public Object<ConnectionPoint, IConnectionPoint> {
 public:
  ConnectionPoint(IConnectionPointContainer* container, std::shared_ptr<Subscribers> subscribers)
      : container_(container), subscribers_(std::move(subscribers)) {
    container_->AddRef();
  }
  ~ConnectionPoint() override { container_->Release(); }
  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override {
    *iid = IID_IMbnDeviceServicesEvents;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override {
    *container = container_;
    container_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override {
    if (sink == nullptr || cookie == nullptr) return E_POINTER;
    if (ReadDword(nullptr, L"Advise", 0) == 1) return E_FAIL;
    IMbnDeviceServicesEvents* events = nullptr;
    if (FAILED(sink->QueryInterface(IID_IMbnDeviceServicesEvents, reinterpret_cast<void**>(&events)))) {
      return CONNECT_E_CANNOTCONNECT;
    }
    std::lock_guard<std::mutex> hold(subscribers_->lock);
    *cookie = subscribers_->nextCookie++;
    subscribers_->sinks.emplace_back(*cookie, events);
    Journal("advise", static_cast<int>(*cookie), "");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override {
    if (ReadDword(nullptr, L"Unadvise", 0) == 1) return E_FAIL;
    IMbnDeviceServicesEvents* removed = nullptr;
    {
      std::lock_guard<std::mutex> hold(subscribers_->lock);
      for (auto it = subscribers_->sinks.begin(); it != subscribers_->sinks.end(); ++it) {
        if (it->first == cookie) {
          removed = it->second;
          subscribers_->sinks.erase(it);
          break;
        }
      }
    }
    if (removed == nullptr) return CONNECT_E_NOCONNECTION;
    Journal("unadvise", static_cast<int>(cookie), "");
    removed->Release();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

 private:
  IConnectionPointContainer* container_;
  std::shared_ptr<Subscribers> subscribers_;
};

class ServicesManager final
    : public Object<ServicesManager, IMbnDeviceServicesManager, IConnectionPointContainer> {
 public:
  HRESULT STDMETHODCALLTYPE GetDeviceServicesContext(BSTR interfaceId,
                                                     IMbnDeviceServicesContext** context) override {
    if (context == nullptr) return E_POINTER;
    *context = nullptr;
    const int index = InterfaceIndexOf(interfaceId);
    if (index < 0 || index >= static_cast<int>(ReadDword(nullptr, L"Interfaces", 1))) return E_INVALIDARG;
    *context = new ServicesContext(index, subscribers_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    if (point == nullptr) return E_POINTER;
    *point = nullptr;
    if (iid != IID_IMbnDeviceServicesEvents) return CONNECT_E_NOCONNECTION;
    *point = new ConnectionPoint(this, subscribers_);
    return S_OK;
  }

 private:
  std::shared_ptr<Subscribers> subscribers_ = std::make_shared<Subscribers>();
};

class ClassFactory final : public Object<ClassFactory, IClassFactory> {
 public:
  explicit ClassFactory(bool servicesManager) : servicesManager_(servicesManager) {}
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    IUnknown* made = servicesManager_ ? static_cast<IUnknown*>(static_cast<IMbnDeviceServicesManager*>(new ServicesManager()))
                                      : static_cast<IUnknown*>(new InterfaceManager());
    const HRESULT hr = made->QueryInterface(riid, object);
    made->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  bool servicesManager_;
};

}  // namespace
}  // namespace mbnstandin

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  using namespace mbnstandin;
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  bool servicesManager = false;
  if (clsid == CLSID_MbnDeviceServicesManager) {
    servicesManager = true;
  } else if (clsid != CLSID_MbnInterfaceManager) {
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  ClassFactory* factory = new ClassFactory(servicesManager);
  const HRESULT hr = factory->QueryInterface(riid, object);
  factory->Release();
  return hr;
}

// Completion threads may still run; the stand-in stays loaded.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
