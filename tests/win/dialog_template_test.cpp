// Dialog template 102 as the resource compiler wrote it into the program:
// every control's kind, text or picture, place, size, styles, visibility and
// tab stop, in template order.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "app/window/resource_ids.h"

namespace q760 {
namespace {

struct Item {
  DWORD exStyle = 0;
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  int id = 0;
  std::wstring className;  // upper case
  std::wstring text;       // "#160" for an ordinal (a bitmap)
};

struct Template {
  DWORD exStyle = 0;
  DWORD style = 0;
  short cx = 0, cy = 0;
  std::wstring caption;
  WORD pointSize = 0;
  WORD weight = 0;
  std::wstring face;
  std::vector<Item> items;
};

class Reader {
 public:
  Reader(const BYTE* data, size_t size) : data_(data), size_(size) {}
  template <typename T>
  T Get() {
    T value{};
    if (pos_ + sizeof(T) <= size_) memcpy(&value, data_ + pos_, sizeof(T));
    pos_ += sizeof(T);
    return value;
  }
  std::wstring SzOrOrd() {
    const WORD first = Get<WORD>();
    if (first == 0) return L"";
    if (first == 0xFFFF) return L"#" + std::to_wstring(Get<WORD>());
    std::wstring text(1, static_cast<wchar_t>(first));
    for (WORD c = Get<WORD>(); c != 0 && pos_ <= size_; c = Get<WORD>()) text += static_cast<wchar_t>(c);
    return text;
  }
  void AlignTo4() { pos_ = (pos_ + 3) & ~size_t{3}; }
  void Skip(size_t n) { pos_ += n; }

 private:
  const BYTE* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Upper case, with the predefined ordinals spelled out: the resource
// compiler writes "Static" in a CONTROL line as a name, not as 0x82.
std::wstring ClassName(const std::wstring& raw) {
  if (raw == L"#128") return L"BUTTON";
  if (raw == L"#129") return L"EDIT";
  if (raw == L"#130") return L"STATIC";
  std::wstring upper = raw;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(::towupper(c));
  return upper;
}

Template LoadTemplate(int id) {
  Template t;
  HMODULE self = ::GetModuleHandleW(nullptr);
  HRSRC found = ::FindResourceW(self, MAKEINTRESOURCEW(id), reinterpret_cast<LPCWSTR>(RT_DIALOG));
  if (found == nullptr) return t;
  const auto* data = static_cast<const BYTE*>(::LockResource(::LoadResource(self, found)));
  Reader r(data, ::SizeofResource(self, found));
  r.Get<WORD>();  // version
  if (r.Get<WORD>() != 0xFFFF) return t;  // DLGTEMPLATEEX only
  r.Get<DWORD>();                          // help ID
  t.exStyle = r.Get<DWORD>();
  t.style = r.Get<DWORD>();
  const WORD count = r.Get<WORD>();
  r.Get<short>();
  r.Get<short>();
  t.cx = r.Get<short>();
  t.cy = r.Get<short>();
  r.SzOrOrd();  // menu
  r.SzOrOrd();  // class
  t.caption = r.SzOrOrd();
  if (t.style & DS_SETFONT) {
    t.pointSize = r.Get<WORD>();
    t.weight = r.Get<WORD>();
    r.Get<BYTE>();
    r.Get<BYTE>();
    t.face = r.SzOrOrd();
  }
  for (WORD i = 0; i < count; ++i) {
    r.AlignTo4();
    Item item;
    r.Get<DWORD>();  // help ID
    item.exStyle = r.Get<DWORD>();
    item.style = r.Get<DWORD>();
    item.x = r.Get<short>();
    item.y = r.Get<short>();
    item.cx = r.Get<short>();
    item.cy = r.Get<short>();
    item.id = static_cast<int>(r.Get<DWORD>());
    item.className = ClassName(r.SzOrOrd());
    item.text = r.SzOrOrd();
    r.Skip(r.Get<WORD>());
    t.items.push_back(item);
  }
  return t;
}

enum Kind { Picture, Text, EditBox, Button, Progress };

struct Expected {
  int id;
  Kind kind;
  const wchar_t* text;  // "#n" for a bitmap; nullptr: any (the slogan)
  short x, y, cx, cy;
  bool visible;
  DWORD required;   // styles the table names
  DWORD forbidden;  // styles the table rules out
  DWORD exRequired;
};

constexpr DWORD kNoWrap = SS_LEFTNOWORDWRAP;

// clang-format off
const Expected kControls[] = {
    {IDC_HEADER_PICTURE, Picture,  L"",           7,   6, 138, 25, true,  SS_OWNERDRAW, 0, 0},
    {IDC_BAR_TOP,        Picture,  L"",          11,  34, 300, 11, true,  SS_OWNERDRAW, 0, 0},
    {IDC_BAR_MIDDLE,     Picture,  L"",          11, 100, 300, 10, true,  SS_OWNERDRAW, 0, 0},
    {IDC_SLOGAN,         Text,     nullptr,     169,  20, 121, 11, true,  0, 0, 0},
    {IDC_STATUS_LINE,    EditBox,  L"",           4, 140, 313, 13, true,  ES_READONLY | ES_CENTER,
                                                                          ES_MULTILINE | WS_BORDER | WS_VSCROLL, 0},
    {IDC_OUTPUT_BOX,     EditBox,  L"",           4, 156, 313, 64, true,  ES_READONLY | ES_MULTILINE | WS_BORDER | WS_VSCROLL, 0, 0},
    {IDC_PROGRESS,       Progress, L"",          47, 114, 260, 11, true,  WS_BORDER, 0, 0},
    // 34 wide, not 31: the German "Fortschritt" needs it (the bar starts at 47).
    {IDC_PROGRESS_LABEL, Text,     L"Progress",  10, 115,  36,  8, true,  0, 0, 0},
    {IDC_LOG_BUTTON,     Button,   L"Log",      288, 160,  29, 11, false, 0, 0, 0},
    {IDC_MODULE_ID,      Text,     L"ModuleID",  18,  65, 149,  8, true,  kNoWrap, 0, 0},
    {IDC_FW_VERSION,     Text,     L"FwVersion", 18,  83, 141,  8, true,  kNoWrap, 0, 0},
    {IDC_FLS_MODULE_ID,  Text,     L"FlsModuleID", 176, 65, 141, 8, true, kNoWrap, 0, WS_EX_TRANSPARENT},
    {IDC_FLS_VERSION,    Text,     L"FlsVersion", 176, 83, 141,  8, true, kNoWrap, 0, WS_EX_TRANSPARENT},
    {IDC_IMEI_HIDDEN,    Text,     L"IMEI",     240, 147,  73,  8, false, kNoWrap, 0, 0},
    {IDC_UPGRADE,        Button,   L"Upgrade",   52, 146,  54, 15, false, 0, 0, 0},
    {IDC_NEXT,           Button,   L"Next",     106, 216,  50, 16, true,  0, 0, 0},
    {IDC_CANCEL_BUTTON,  Button,   L"Cancel",   165, 216,  50, 16, true,  0, 0, 0},
    {IDC_NOTICE_BOX,     EditBox,  L"",          18, 135, 286, 70, true,  ES_READONLY | ES_MULTILINE | WS_BORDER | ES_AUTOVSCROLL,
                                                                          WS_VSCROLL, 0},
    {IDC_IMEI,           Text,     L"IMEI:",     18,  48, 149,  8, true,  kNoWrap, 0, 0},
    {IDC_NOTICE_PICTURE, Picture,  L"",         104, 119,  96, 16, true,  SS_OWNERDRAW, 0, 0},
    {IDC_FOOTER_STRIP,   Picture,  L"",           0, 238, 322,  9, true,  SS_OWNERDRAW, 0, 0},
    {IDC_FOOTER_PICTURE, Picture,  L"",         181, 238, 105,  9, true,  SS_OWNERDRAW, 0, 0},
};
// clang-format on

TEST(DialogTemplate, WindowFrameAndFont) {
  const Template t = LoadTemplate(IDD_FLASHONEKEYMFC_DIALOG);
  EXPECT_EQ(t.caption, L"Q760_FWUpdateTool_v1.0.0.11");
  EXPECT_EQ(t.cx, 322);
  EXPECT_EQ(t.cy, 247);
  EXPECT_EQ(t.face, L"MS Shell Dlg");
  EXPECT_EQ(t.pointSize, 10);
  EXPECT_EQ(t.weight, FW_NORMAL);
  for (DWORD s : {DWORD{WS_POPUP}, DWORD{WS_CAPTION}, DWORD{DS_MODALFRAME}, DWORD{DS_CENTER}})
    EXPECT_EQ(t.style & s, s) << std::hex << s;
  for (DWORD s : {DWORD{WS_SYSMENU}, DWORD{WS_MINIMIZEBOX}, DWORD{WS_MAXIMIZEBOX}, DWORD{WS_VISIBLE}})
    EXPECT_EQ(t.style & s, 0u) << std::hex << s;
  EXPECT_TRUE(t.exStyle & WS_EX_APPWINDOW);
}

TEST(DialogTemplate, ControlsInOrderWithKindPlaceStyleVisibilityAndTabStop) {
  const Template t = LoadTemplate(IDD_FLASHONEKEYMFC_DIALOG);
  ASSERT_EQ(t.items.size(), std::size(kControls));
  for (size_t i = 0; i < t.items.size(); ++i) {
    const Item& got = t.items[i];
    const Expected& want = kControls[i];
    SCOPED_TRACE(testing::Message() << "control " << want.id << " (item " << i << ")");
    EXPECT_EQ(got.id, want.id);
    switch (want.kind) {
      case Picture:
      case Text:
        EXPECT_EQ(got.className, L"STATIC");
        break;
      case EditBox:
        EXPECT_EQ(got.className, L"EDIT");
        break;
      case Button:
        EXPECT_EQ(got.className, L"BUTTON");
        EXPECT_EQ(got.style & BS_TYPEMASK, static_cast<DWORD>(BS_PUSHBUTTON));
        break;
      case Progress:
        EXPECT_EQ(got.className, L"MSCTLS_PROGRESS32");
        break;
    }
    if (want.text != nullptr) {
      EXPECT_EQ(got.text, want.text);
    } else {
      EXPECT_FALSE(got.text.empty());
    }
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.cx, want.cx);
    EXPECT_EQ(got.cy, want.cy);
    EXPECT_EQ((got.style & WS_VISIBLE) != 0, want.visible);
    // The pictures are drawn by the window (owner-drawn), each to its
    // rectangle at every scale: no bitmap of a fixed size in the template.
    if (want.kind == Text || want.kind == Picture) {
      EXPECT_EQ(got.style & SS_TYPEMASK, want.required & SS_TYPEMASK);
    }
    EXPECT_EQ(got.style & want.required, want.required) << std::hex << got.style;
    EXPECT_EQ(got.style & want.forbidden, 0u) << std::hex << got.style;
    EXPECT_EQ(got.exStyle & want.exRequired, want.exRequired);
    // The edit boxes and the buttons are the tab stops.
    const bool tabStop = want.kind == EditBox || want.kind == Button;
    EXPECT_EQ((got.style & WS_TABSTOP) != 0, tabStop);
    // Only the output box has a scroll bar; none of the others scrolls sideways.
    if (want.id != IDC_OUTPUT_BOX) {
      EXPECT_EQ(got.style & WS_VSCROLL, 0u);
    }
  }
}

}  // namespace
}  // namespace q760
