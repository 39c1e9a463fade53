// Stand-ins for two shell services the main window uses, recording every
// call instead of doing it: the accessibility property service, which Wine
// carries only as stubs, and the taskbar list, which needs a taskbar Wine's
// desktop does not have. Registered by tests under the real class IDs
// (shell_standin_control.h); what they record is described in
// shell_standin_settings.h.

#include <windows.h>
#include <oleacc.h>
#include <shobjidl.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "testkit/shell_standin/shell_standin_settings.h"

namespace shellstandin {
namespace {

std::mutex journalLock;

constexpr GUID kLiveSetting = {0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr GUID kIsControlElement = {0x95f35085, 0xabcc, 0x4afd, {0xa5, 0xf4, 0xdb, 0xb4, 0x6c, 0x23, 0x0f, 0xdb}};
constexpr GUID kIsContentElement = {0x4bda64a8, 0xf5d8, 0x480b, {0x81, 0x55, 0xef, 0x2e, 0x89, 0xad, 0xb6, 0x72}};

std::string Utf8(const wchar_t* text) {
  if (text == nullptr) return "(null)";
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size > 0 ? size : 1), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

std::string WindowOf(HWND window) {
  if (window == nullptr) return "-";
  if (::GetParent(window) == nullptr) return "window";
  return std::to_string(::GetDlgCtrlID(window));
}

std::string ThreadOf(HWND window) {
  if (window == nullptr) return "-";
  return ::GetWindowThreadProcessId(window, nullptr) == ::GetCurrentThreadId() ? "ui" : "other";
}

void Journal(const std::string& call, HWND window, const std::string& arguments) {
  std::lock_guard<std::mutex> hold(journalLock);
  FILE* file = _wfopen(kJournalPath, L"ab");
  if (file == nullptr) return;
  std::fprintf(file, "%s %s %s %s\n", call.c_str(), WindowOf(window).c_str(), ThreadOf(window).c_str(),
               arguments.c_str());
  std::fclose(file);
}

std::string GuidText(const GUID& guid) {
  wchar_t text[64] = {};
  ::StringFromGUID2(guid, text, 64);
  return Utf8(text);
}

std::string VariantText(const VARIANT& value) {
  switch (value.vt) {
    case VT_BOOL:
      return value.boolVal != VARIANT_FALSE ? "1" : "0";
    case VT_I4:
      return std::to_string(value.lVal);
    case VT_BSTR:
      return Utf8(value.bstrVal);
    default:
      return "vt" + std::to_string(value.vt);
  }
}

std::atomic<long> liveObjects{0};

template <typename Derived, typename Interface>
class Object : public Interface {
 public:
  Object() { ++liveObjects; }
  virtual ~Object() { --liveObjects; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown || static_cast<Derived*>(this)->Implements(riid)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --references_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 private:
  std::atomic<long> references_{1};
};

class PropServices final : public Object<PropServices, IAccPropServices> {
 public:
  bool Implements(REFIID riid) const { return riid == IID_IAccPropServices; }

  HRESULT STDMETHODCALLTYPE SetHwndPropStr(HWND hwnd, DWORD, DWORD, MSAAPROPID prop, LPCWSTR text) override {
    if (prop == PROPID_ACC_NAME) {
      Journal("name", hwnd, Utf8(text));
    } else {
      Journal("prop", hwnd, GuidText(prop) + "=" + Utf8(text));
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetHwndProp(HWND hwnd, DWORD, DWORD, MSAAPROPID prop, VARIANT value) override {
    std::string name = GuidText(prop);
    if (prop == kLiveSetting) name = "live";
    if (prop == kIsControlElement) name = "control_element";
    if (prop == kIsContentElement) name = "content_element";
    if (prop == PROPID_ACC_NAME) name = "name";
    Journal("prop", hwnd, name + "=" + VariantText(value));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetPropValue(const BYTE*, DWORD, MSAAPROPID, VARIANT) override {
    return Other("SetPropValue");
  }
  HRESULT STDMETHODCALLTYPE SetPropServer(const BYTE*, DWORD, const MSAAPROPID*, int, IAccPropServer*,
                                          AnnoScope) override {
    return Other("SetPropServer");
  }
  HRESULT STDMETHODCALLTYPE ClearProps(const BYTE*, DWORD, const MSAAPROPID*, int) override {
    return Other("ClearProps");
  }
  HRESULT STDMETHODCALLTYPE SetHwndPropServer(HWND hwnd, DWORD, DWORD, const MSAAPROPID*, int, IAccPropServer*,
                                              AnnoScope) override {
    return Other("SetHwndPropServer", hwnd);
  }
  HRESULT STDMETHODCALLTYPE ClearHwndProps(HWND hwnd, DWORD, DWORD, const MSAAPROPID*, int) override {
    return Other("ClearHwndProps", hwnd);
  }
  HRESULT STDMETHODCALLTYPE ComposeHwndIdentityString(HWND hwnd, DWORD, DWORD, BYTE**, DWORD*) override {
    return Other("ComposeHwndIdentityString", hwnd, E_NOTIMPL);
  }
  HRESULT STDMETHODCALLTYPE DecomposeHwndIdentityString(const BYTE*, DWORD, HWND*, DWORD*, DWORD*) override {
    return Other("DecomposeHwndIdentityString", nullptr, E_NOTIMPL);
  }
  HRESULT STDMETHODCALLTYPE SetHmenuProp(HMENU, DWORD, MSAAPROPID, VARIANT) override { return Other("SetHmenuProp"); }
  HRESULT STDMETHODCALLTYPE SetHmenuPropStr(HMENU, DWORD, MSAAPROPID, LPCWSTR) override {
    return Other("SetHmenuPropStr");
  }
  HRESULT STDMETHODCALLTYPE SetHmenuPropServer(HMENU, DWORD, const MSAAPROPID*, int, IAccPropServer*,
                                               AnnoScope) override {
    return Other("SetHmenuPropServer");
  }
  HRESULT STDMETHODCALLTYPE ClearHmenuProps(HMENU, DWORD, const MSAAPROPID*, int) override {
    return Other("ClearHmenuProps");
  }
  HRESULT STDMETHODCALLTYPE ComposeHmenuIdentityString(HMENU, DWORD, BYTE**, DWORD*) override {
    return Other("ComposeHmenuIdentityString", nullptr, E_NOTIMPL);
  }
  HRESULT STDMETHODCALLTYPE DecomposeHmenuIdentityString(const BYTE*, DWORD, HMENU*, DWORD*) override {
    return Other("DecomposeHmenuIdentityString", nullptr, E_NOTIMPL);
  }

 private:
  static HRESULT Other(const char* method, HWND hwnd = nullptr, HRESULT result = S_OK) {
    Journal("acc_other", hwnd, method);
    return result;
  }
};

class TaskbarList final : public Object<TaskbarList, ITaskbarList3> {
 public:
  bool Implements(REFIID riid) const {
    return riid == IID_ITaskbarList || riid == IID_ITaskbarList2 || riid == IID_ITaskbarList3;
  }

  HRESULT STDMETHODCALLTYPE HrInit() override {
    Journal("taskbar_init", nullptr, "");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetProgressValue(HWND hwnd, ULONGLONG completed, ULONGLONG total) override {
    Journal("taskbar_value", hwnd, std::to_string(completed) + "/" + std::to_string(total));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetProgressState(HWND hwnd, TBPFLAG flags) override {
    const char* state = "unknown";
    switch (flags) {
      case TBPF_NOPROGRESS: state = "none"; break;
      case TBPF_INDETERMINATE: state = "indeterminate"; break;
      case TBPF_NORMAL: state = "normal"; break;
      case TBPF_ERROR: state = "error"; break;
      case TBPF_PAUSED: state = "paused"; break;
    }
    Journal("taskbar_state", hwnd, state);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddTab(HWND hwnd) override { return Other("AddTab", hwnd); }
  HRESULT STDMETHODCALLTYPE DeleteTab(HWND hwnd) override { return Other("DeleteTab", hwnd); }
  HRESULT STDMETHODCALLTYPE ActivateTab(HWND hwnd) override { return Other("ActivateTab", hwnd); }
  HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND hwnd) override { return Other("SetActiveAlt", hwnd); }
  HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND hwnd, WINBOOL) override {
    return Other("MarkFullscreenWindow", hwnd);
  }
  HRESULT STDMETHODCALLTYPE RegisterTab(HWND tab, HWND) override { return Other("RegisterTab", tab); }
  HRESULT STDMETHODCALLTYPE UnregisterTab(HWND tab) override { return Other("UnregisterTab", tab); }
  HRESULT STDMETHODCALLTYPE SetTabOrder(HWND tab, HWND) override { return Other("SetTabOrder", tab); }
  HRESULT STDMETHODCALLTYPE SetTabActive(HWND tab, HWND, DWORD) override { return Other("SetTabActive", tab); }
  HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND hwnd, UINT, LPTHUMBBUTTON) override {
    return Other("ThumbBarAddButtons", hwnd);
  }
  HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND hwnd, UINT, LPTHUMBBUTTON) override {
    return Other("ThumbBarUpdateButtons", hwnd);
  }
  HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND hwnd, HIMAGELIST) override {
    return Other("ThumbBarSetImageList", hwnd);
  }
  HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND hwnd, HICON, LPCWSTR) override { return Other("SetOverlayIcon", hwnd); }
  HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND hwnd, LPCWSTR) override {
    return Other("SetThumbnailTooltip", hwnd);
  }
  HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND hwnd, RECT*) override { return Other("SetThumbnailClip", hwnd); }

 private:
  static HRESULT Other(const char* method, HWND hwnd) {
    Journal("taskbar_other", hwnd, method);
    return S_OK;
  }
};

class ClassFactory final : public Object<ClassFactory, IClassFactory> {
 public:
  explicit ClassFactory(bool taskbar) : taskbar_(taskbar) {}
  bool Implements(REFIID riid) const { return riid == IID_IClassFactory; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    IUnknown* made = taskbar_ ? static_cast<IUnknown*>(new TaskbarList) : static_cast<IUnknown*>(new PropServices);
    const HRESULT result = made->QueryInterface(riid, object);
    made->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  bool taskbar_;
};

}  // namespace
}  // namespace shellstandin

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  bool taskbar = false;
  if (clsid == CLSID_TaskbarList) {
    taskbar = true;
  } else if (clsid != CLSID_AccPropServices) {
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  auto* factory = new shellstandin::ClassFactory(taskbar);
  const HRESULT result = factory->QueryInterface(riid, object);
  factory->Release();
  return result;
}

// Stays loaded: a test's process may make the objects again at any time.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
