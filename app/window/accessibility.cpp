#include "app/window/accessibility.h"

#include <oleacc.h>

#include <memory>
#include <string>

#include "app/texts/ui_texts.h"
#include "app/window/com_scope.h"
#include "app/window/resource_ids.h"

namespace q760 {
namespace {

// Properties of UI Automation that the accessibility property service takes
// like its own (the toolchain's headers do not carry them).
constexpr GUID kLiveSettingProperty = {0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr GUID kIsControlElementProperty = {
    0x95f35085, 0xabcc, 0x4afd, {0xa5, 0xf4, 0xdb, 0xb4, 0x6c, 0x23, 0x0f, 0xdb}};
constexpr GUID kIsContentElementProperty = {
    0x4bda64a8, 0xf5d8, 0x480b, {0x81, 0x55, 0xef, 0x2e, 0x89, 0xad, 0xb6, 0x72}};
constexpr long kLivePolite = 1;  // LiveSetting's Polite

struct ControlName {
  int id;
  TextId name;
};
// The controls whose own text is no name: edit boxes show content, and a
// reader would otherwise take the text of whatever label stands before them.
constexpr ControlName kNames[] = {
    {IDC_STATUS_LINE, IDS_NAME_STATUS_LINE},
    {IDC_NOTICE_BOX, IDS_NAME_NOTICE_BOX},
    {IDC_OUTPUT_BOX, IDS_NAME_OUTPUT_BOX},
    {IDC_PROGRESS, IDS_NAME_PROGRESS},
};
constexpr int kLiveRegions[] = {IDC_STATUS_LINE, IDC_NOTICE_BOX};

constexpr wchar_t kOriginalProcProperty[] = L"Q760.LiveRegion.Proc";

std::wstring TextOf(HWND control) {
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(control, &text[0], static_cast<int>(text.size()))));
  return text;
}

// A live region's own procedure in front of the control's: after each text
// change the control's readers are told, whoever set the text (the run's
// threads set it through the window system, which brings the change here).
LRESULT CALLBACK LiveRegionProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto original = reinterpret_cast<WNDPROC>(::GetPropW(control, kOriginalProcProperty));
  if (original == nullptr) return ::DefWindowProcW(control, message, wparam, lparam);
  if (message == WM_SETTEXT) {
    const std::wstring before = TextOf(control);
    const LRESULT result = ::CallWindowProcW(original, control, message, wparam, lparam);
    const std::wstring after = TextOf(control);
    // An emptied line says nothing; the same text again is no change. A
    // hidden control's text is announced once it shows (AnnounceShownTexts).
    if (!after.empty() && after != before && ::IsWindowVisible(control)) {
      ::NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, control, OBJID_CLIENT, CHILDID_SELF);
    }
    return result;
  }
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    ::RemovePropW(control, kOriginalProcProperty);
  }
  return ::CallWindowProcW(original, control, message, wparam, lparam);
}

void AnnounceTextChanges(HWND control) {
  if (control == nullptr || ::GetPropW(control, kOriginalProcProperty) != nullptr) return;
  const LONG_PTR original = ::GetWindowLongPtrW(control, GWLP_WNDPROC);
  if (!::SetPropW(control, kOriginalProcProperty, reinterpret_cast<HANDLE>(original))) return;
  ::SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LiveRegionProc));
}

// A static control that shows no text: a picture, a drawn shape or a rule.
bool IsPicture(HWND control) {
  wchar_t className[16] = {};
  ::GetClassNameW(control, className, 16);
  const LONG type = ::GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK;
  return ::lstrcmpiW(className, L"Static") == 0 && type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT &&
         type != SS_SIMPLE && type != SS_LEFTNOWORDWRAP;
}

struct PictureWalk {
  IAccPropServices* services;
};

BOOL CALLBACK LeaveOutPicture(HWND control, LPARAM param) {
  if (!IsPicture(control)) return TRUE;
  IAccPropServices* services = reinterpret_cast<PictureWalk*>(param)->services;
  VARIANT no{};
  no.vt = VT_BOOL;
  no.boolVal = VARIANT_FALSE;
  // Out of the control and content views, the ones readers walk.
  services->SetHwndProp(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kIsControlElementProperty, no);
  services->SetHwndProp(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kIsContentElementProperty, no);
  return TRUE;
}

}  // namespace

void AnnounceShownTexts(HWND dialog) {
  for (int id : kLiveRegions) {
    HWND control = ::GetDlgItem(dialog, id);
    if (control != nullptr && ::IsWindowVisible(control) && ::GetWindowTextLengthW(control) > 0) {
      ::NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, control, OBJID_CLIENT, CHILDID_SELF);
    }
  }
}

void DescribeForScreenReaders(HWND dialog) {
  // The announcements need only the window system.
  for (int id : kLiveRegions) AnnounceTextChanges(::GetDlgItem(dialog, id));

  ComScope com;
  if (!com.Usable()) return;
  IAccPropServices* raw = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                reinterpret_cast<void**>(&raw))) ||
      raw == nullptr) {
    return;
  }
  // The properties stay with the windows once the service is let go.
  struct Release {
    void operator()(IAccPropServices* services) const { services->Release(); }
  };
  std::unique_ptr<IAccPropServices, Release> services(raw);

  for (const ControlName& entry : kNames) {
    HWND control = ::GetDlgItem(dialog, entry.id);
    if (control != nullptr) {
      services->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME,
                              UiText(entry.name));
    }
  }
  VARIANT polite{};
  polite.vt = VT_I4;
  polite.lVal = kLivePolite;
  for (int id : kLiveRegions) {
    HWND control = ::GetDlgItem(dialog, id);
    if (control != nullptr) {
      services->SetHwndProp(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kLiveSettingProperty, polite);
    }
  }
  PictureWalk walk{services.get()};
  ::EnumChildWindows(dialog, LeaveOutPicture, reinterpret_cast<LPARAM>(&walk));
}

}  // namespace q760
