#include "app/window/window_scale.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/window/artwork_pixels.h"
#include "app/window/resource_ids.h"
#include "app/window/window_layout.h"

namespace q760 {
namespace {

// Functions of user32 that Windows 8 does not have.
template <typename Function>
Function User32Function(const char* name) {
  HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(user32, name)));
}

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using SetDialogControlDpiChangeBehaviorFunction = BOOL(WINAPI*)(HWND, UINT, UINT);
constexpr UINT kDisableFontUpdate = 1;  // DCDC_DISABLE_FONT_UPDATE

class ScreenDc {
 public:
  ScreenDc() : dc_(::GetDC(nullptr)) {}
  ~ScreenDc() {
    if (dc_ != nullptr) ::ReleaseDC(nullptr, dc_);
  }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

UINT ScreenDpi() {
  ScreenDc screen;
  const int dpi = screen.get() != nullptr ? ::GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

bool WorkArea(HWND window, RECT& work) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) return false;
  work = info.rcWork;
  return true;
}

bool FitsWorkArea(HWND window) {
  RECT frame{}, work{};
  if (!::GetWindowRect(window, &frame) || !WorkArea(window, work)) return true;
  return frame.right - frame.left <= work.right - work.left && frame.bottom - frame.top <= work.bottom - work.top;
}

// The trial copies' procedure: the dialog as the template makes it, nothing
// of the program's own runs, and no control of the hidden copy takes the
// focus (FALSE to WM_INITDIALOG).
INT_PTR CALLBACK TrialProcedure(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// --- Pictures -----------------------------------------------------------

constexpr COLORREF kTeal = RGB(0x2A, 0x9D, 0x8F);
constexpr COLORREF kNavy = RGB(0x1F, 0x3A, 0x5F);

COLORREF Mix(COLORREF from, COLORREF to, int part, int whole) {
  auto channel = [&](int a, int b) { return a + (b - a) * part / whole; };
  return RGB(channel(GetRValue(from), GetRValue(to)), channel(GetGValue(from), GetGValue(to)),
             channel(GetBValue(from), GetBValue(to)));
}

void Fill(HDC dc, int left, int top, int width, int height, COLORREF colour) {
  if (width <= 0 || height <= 0) return;
  const RECT rect{left, top, left + width, top + height};
  ::SetDCBrushColor(dc, colour);
  ::FillRect(dc, &rect, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
}

void DrawBar(HDC dc, const RECT& r, COLORREF face) {
  const int width = r.right - r.left;
  const BarRule rule = BarRuleFor(width, r.bottom - r.top);
  const int top = r.top + rule.ruleTop;
  const int ends = std::min(rule.fade, width / 2);
  for (int x = 0; x < ends; ++x) {
    const COLORREF colour = Mix(face, kTeal, x, rule.fade);
    Fill(dc, r.left + x, top, 1, rule.ruleHeight, colour);
    Fill(dc, r.right - 1 - x, top, 1, rule.ruleHeight, colour);
  }
  Fill(dc, r.left + ends, top, width - 2 * ends, rule.ruleHeight, kTeal);
}

void DrawFooterBands(HDC dc, const RECT& r) {
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  const FooterBands bands = FooterBandsFor(height);
  Fill(dc, r.left, r.top + bands.lineTop, width, bands.lineHeight, kTeal);
  const int navyTop = bands.lineTop + bands.lineHeight;
  Fill(dc, r.left, r.top + navyTop, width, height - navyTop, kNavy);
}

struct BitmapBytes {
  const unsigned char* data = nullptr;
  size_t size = 0;
  int width = 0;
  int height = 0;
};

// A bitmap resource of the program as it is stored (no GDI object).
BitmapBytes FindBitmap(int id) {
  BitmapBytes bytes;
  HMODULE self = ::GetModuleHandleW(nullptr);
  HRSRC found = ::FindResourceW(self, MAKEINTRESOURCEW(id), reinterpret_cast<LPCWSTR>(RT_BITMAP));
  if (found == nullptr) return bytes;
  bytes.data = static_cast<const unsigned char*>(::LockResource(::LoadResource(self, found)));
  bytes.size = ::SizeofResource(self, found);
  if (bytes.data == nullptr || bytes.size < sizeof(BITMAPINFOHEADER)) return BitmapBytes{};
  BITMAPINFOHEADER header{};
  memcpy(&header, bytes.data, sizeof header);
  bytes.width = header.biWidth;
  bytes.height = header.biHeight;
  return bytes;
}

// The colour the artwork is drawn on (make_artwork.py's FACE).
constexpr std::uint32_t kArtworkFace = 0xF0F0F0;

// The picture drawn at each scale (100, 150, 200 %), scaled from the nearest
// drawing to the largest box of its shape in `area`, its face-coloured
// ground in the dialog's own background colour `ground`.
void DrawArtwork(HDC dc, const RECT& r, const PixelBox& area, const int (&ids)[3], PictureAlign align,
                 COLORREF ground) {
  BitmapBytes drawings[3];
  int heights[3] = {};
  for (size_t i = 0; i < 3; ++i) {
    drawings[i] = FindBitmap(ids[i]);
    heights[i] = drawings[i].height;
  }
  if (drawings[0].width <= 0 || drawings[0].height <= 0) return;
  const PixelBox box = FitPicture(drawings[0].width, drawings[0].height, area, align);
  const BitmapBytes& chosen = drawings[PickArtworkVariant(heights, 3, box.height)];
  ArtworkImage image;
  if (!DecodeBitmapResource(chosen.data, chosen.size, image)) return;
  const std::uint32_t groundPixel =
      (static_cast<std::uint32_t>(GetRValue(ground)) << 16) | (GetGValue(ground) << 8) | GetBValue(ground);
  for (std::uint32_t& pixel : image.pixels) {
    if (pixel == kArtworkFace) pixel = groundPixel;
  }
  const ArtworkImage scaled = ResizeArtwork(image, box.width, box.height);
  if (scaled.pixels.empty()) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = scaled.width;
  info.bmiHeader.biHeight = -scaled.height;  // rows from the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  ::SetDIBitsToDevice(dc, r.left + box.left, r.top + box.top, static_cast<DWORD>(scaled.width),
                      static_cast<DWORD>(scaled.height), 0, 0, 0, static_cast<UINT>(scaled.height),
                      scaled.pixels.data(), &info, DIB_RGB_COLORS);
}

constexpr int kHeaderDrawings[3] = {IDB_HEADER, IDB_HEADER_150, IDB_HEADER_200};
constexpr int kNoticeDrawings[3] = {IDB_NOTICE_PICTURE, IDB_NOTICE_PICTURE_150, IDB_NOTICE_PICTURE_200};
constexpr int kFooterDrawings[3] = {IDB_FOOTER_PICTURE, IDB_FOOTER_PICTURE_150, IDB_FOOTER_PICTURE_200};

// The dialog's background behind a static, as the dialog gives it to its
// statics (a theme may make it other than the button face).
COLORREF Ground(HWND control, HDC dc, HBRUSH& brush) {
  brush = reinterpret_cast<HBRUSH>(
      ::SendMessageW(::GetParent(control), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
  LOGBRUSH solid{};
  if (brush != nullptr && ::GetObjectW(brush, sizeof solid, &solid) == sizeof solid && solid.lbStyle == BS_SOLID) {
    return solid.lbColor;
  }
  brush = ::GetSysColorBrush(COLOR_BTNFACE);
  return ::GetSysColor(COLOR_BTNFACE);
}

// One picture control, whole, into `dc`.
void DrawPicture(HWND control, HDC dc) {
  RECT r{};
  ::GetClientRect(control, &r);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  HBRUSH brush = nullptr;
  const COLORREF ground = Ground(control, dc, brush);
  ::FillRect(dc, &r, brush);
  switch (::GetDlgCtrlID(control)) {
    case IDC_HEADER_PICTURE:
      DrawArtwork(dc, r, {0, 0, width, height}, kHeaderDrawings, PictureAlign::Left, ground);
      break;
    case IDC_NOTICE_PICTURE:
      DrawArtwork(dc, r, {0, 0, width, height}, kNoticeDrawings, PictureAlign::Centre, ground);
      break;
    case IDC_BAR_TOP:
    case IDC_BAR_MIDDLE:
      DrawBar(dc, r, ground);
      break;
    case IDC_FOOTER_STRIP:
      DrawFooterBands(dc, r);
      break;
    case IDC_FOOTER_PICTURE:
      DrawFooterBands(dc, r);
      DrawArtwork(dc, r, FooterNameArea(width, height), kFooterDrawings, PictureAlign::Right, kNavy);
      break;
    default:
      break;
  }
}

// The pictures paint themselves: no message of theirs carries a pointer
// that the drawing would have to trust.
LRESULT CALLBACK PictureProcedure(HWND control, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      HDC dc = ::BeginPaint(control, &paint);
      if (dc != nullptr) DrawPicture(control, dc);
      ::EndPaint(control, &paint);
      return 0;
    }
    case WM_PRINTCLIENT:
      DrawPicture(control, reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(control, PictureProcedure, 1);
      break;
    default:
      break;
  }
  return ::DefSubclassProc(control, message, wparam, lparam);
}

constexpr int kPictures[] = {IDC_HEADER_PICTURE, IDC_BAR_TOP,      IDC_BAR_MIDDLE,
                             IDC_NOTICE_PICTURE, IDC_FOOTER_STRIP, IDC_FOOTER_PICTURE};

}  // namespace

UINT WindowDpi(HWND window) {
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  const UINT dpi = getDpiForWindow != nullptr ? getDpiForWindow(window) : 0;
  return dpi != 0 ? dpi : ScreenDpi();
}

void KeepControlFont(HWND control) {
  static const auto setBehavior =
      User32Function<SetDialogControlDpiChangeBehaviorFunction>("SetDialogControlDpiChangeBehavior");
  if (setBehavior != nullptr && control != nullptr) setBehavior(control, kDisableFontUpdate, kDisableFontUpdate);
}

HWND CreateDialogThatFits(HINSTANCE instance, int id, DLGPROC procedure, LPARAM parameter) {
  auto fromResource = [&] {
    HWND window = ::CreateDialogParamW(instance, MAKEINTRESOURCEW(id), nullptr, procedure, parameter);
    if (window != nullptr) KeepInWorkArea(window);
    return window;
  };
  HRSRC found = ::FindResourceW(instance, MAKEINTRESOURCEW(id), reinterpret_cast<LPCWSTR>(RT_DIALOG));
  if (found == nullptr) return fromResource();
  const auto* data = static_cast<const unsigned char*>(::LockResource(::LoadResource(instance, found)));
  const DWORD size = ::SizeofResource(instance, found);
  const size_t offset = data != nullptr ? DialogPointSizeOffset(data, size) : 0;
  if (offset == 0) return fromResource();

  // A copy whose point size can be changed; the heap keeps it aligned as a
  // template must be.
  std::vector<unsigned char> copy(data, data + size);
  auto withPoints = [&](int points) {
    copy[offset] = static_cast<unsigned char>(points & 0xFF);
    copy[offset + 1] = static_cast<unsigned char>((points >> 8) & 0xFF);
    return reinterpret_cast<LPCDLGTEMPLATEW>(copy.data());
  };
  UINT dpi = 96;
  auto fits = [&](int points) {
    HWND trial = ::CreateDialogIndirectParamW(instance, withPoints(points), nullptr, TrialProcedure, 0);
    if (trial == nullptr) return true;  // nothing to measure: the template as it is
    dpi = WindowDpi(trial);
    const bool fitting = FitsWorkArea(trial);
    ::DestroyWindow(trial);
    return fitting;
  };
  const int templatePoints = data[offset] | (data[offset + 1] << 8);
  if (fits(templatePoints)) return fromResource();
  const int points = FittingPointSize(templatePoints, static_cast<int>(dpi), fits);
  HWND window = ::CreateDialogIndirectParamW(instance, withPoints(points), nullptr, procedure, parameter);
  if (window != nullptr) KeepInWorkArea(window);
  return window;
}

void KeepInWorkArea(HWND window) {
  RECT frame{}, work{};
  if (!::GetWindowRect(window, &frame) || !WorkArea(window, work)) return;
  LONG left = frame.left;
  LONG top = frame.top;
  if (frame.right > work.right) left -= frame.right - work.right;
  if (frame.bottom > work.bottom) top -= frame.bottom - work.bottom;
  left = std::max(left, work.left);
  top = std::max(top, work.top);
  if (left != frame.left || top != frame.top) {
    ::SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void DrawPictures(HWND dialog) {
  for (int id : kPictures) {
    HWND control = ::GetDlgItem(dialog, id);
    if (control != nullptr) ::SetWindowSubclass(control, PictureProcedure, 1, 0);
  }
}

}  // namespace q760
