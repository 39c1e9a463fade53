#include "testkit/window_driver.h"

#include <cwchar>
#include <string>
#include <vector>

namespace q760::testkit {
namespace {

struct Search {
  std::wstring caption;
  std::wstring className;
  DWORD processId;
  HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  if (!::IsWindowVisible(window)) return TRUE;
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (search->processId != 0 && owner != search->processId) return TRUE;
  if (!search->caption.empty() && WindowText(window) != search->caption) return TRUE;
  if (!search->className.empty()) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    if (search->className != name) return TRUE;
  }
  search->found = window;
  return FALSE;
}

HWND FindTopLevel(const std::wstring& caption, const std::wstring& className, DWORD processId) {
  Search search{caption, className, processId, nullptr};
  ::EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL CALLBACK CollectStaticText(HWND child, LPARAM param) {
  wchar_t name[64] = {};
  ::GetClassNameW(child, name, 64);
  if (std::wstring(name) == L"Static") {
    const std::wstring text = WindowText(child);
    if (!text.empty()) *reinterpret_cast<std::wstring*>(param) = text;
  }
  return TRUE;
}

}  // namespace

std::wstring WindowText(HWND window) {
  // WM_GETTEXT through SendMessageTimeout so a hung target cannot hang the test.
  DWORD_PTR length = 0;
  if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return L"";
  std::vector<wchar_t> text(length + 1);
  DWORD_PTR copied = 0;
  ::SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000,
                        &copied);
  return std::wstring(text.data(), copied);
}

HWND WaitForWindow(const std::wstring& caption, DWORD timeoutMs, DWORD processId) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    HWND found = FindTopLevel(caption, L"", processId);
    if (found != nullptr) return found;
    if (::GetTickCount() - start > timeoutMs) return nullptr;
    ::Sleep(50);
  }
}

std::wstring ControlText(HWND dialog, int id) { return WindowText(::GetDlgItem(dialog, id)); }
bool ControlVisible(HWND dialog, int id) { return ::IsWindowVisible(::GetDlgItem(dialog, id)) != 0; }
bool ControlEnabled(HWND dialog, int id) { return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != 0; }

void PressButton(HWND dialog, int id) { ::PostMessageW(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

bool TypeKey(WORD key) {
  INPUT input[2] = {};
  input[0].type = INPUT_KEYBOARD;
  input[0].ki.wVk = key;
  input[1] = input[0];
  input[1].ki.dwFlags = KEYEVENTF_KEYUP;
  return ::SendInput(2, input, sizeof(INPUT)) == 2;
}

HWND FocusOn(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

void PostKey(HWND target, WPARAM key) {
  ::PostMessageW(target, WM_KEYDOWN, key, 1);
  ::PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

void RequestClose(HWND window) { ::PostMessageW(window, WM_CLOSE, 0, 0); }

bool SendCloseRequest(HWND window, DWORD timeoutMs) {
  DWORD_PTR result = 0;
  return ::SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_NORMAL, timeoutMs, &result) != 0;
}

MessageBoxSeen DismissMessageBox(DWORD processId, DWORD timeoutMs) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    HWND box = FindTopLevel(L"", L"#32770", processId);
    if (box != nullptr) {
      // A box shown by a thread that was busy just before (a long wait)
      // answers WM_GETTEXT only once its own message loop runs: a slow
      // process (the emulated 32-bit program) shows it well before that.
      MessageBoxSeen seen;
      const DWORD shown = ::GetTickCount();
      do {
        seen.caption = WindowText(box);
        seen.text.clear();
        ::EnumChildWindows(box, CollectStaticText, reinterpret_cast<LPARAM>(&seen.text));
        if (!seen.text.empty()) break;
        ::Sleep(50);
      } while (::IsWindow(box) && ::GetTickCount() - shown < 15000);
      ::PostMessageW(box, WM_COMMAND, IDOK, 0);
      return seen;
    }
    if (::GetTickCount() - start > timeoutMs) return {};
    ::Sleep(50);
  }
}

std::string TextOverflow(HWND control, const std::wstring& text) {
  wchar_t name[32] = {};
  ::GetClassNameW(control, name, 32);
  const LONG style = ::GetWindowLongW(control, GWL_STYLE);
  RECT area{};
  ::GetClientRect(control, &area);
  UINT format = DT_SINGLELINE | DT_NOPREFIX;
  if (_wcsicmp(name, L"Edit") == 0) {
    ::SendMessageW(control, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    if (style & ES_MULTILINE) format = DT_WORDBREAK | DT_EDITCONTROL | DT_EXPANDTABS | DT_NOPREFIX;
  } else if (_wcsicmp(name, L"Button") == 0) {
    ::InflateRect(&area, -2 * ::GetSystemMetrics(SM_CXEDGE), -::GetSystemMetrics(SM_CYEDGE));
  }
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  HDC dc = ::GetDC(control);
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT needed{0, 0, width, 0};
  ::DrawTextW(dc, text.c_str(), -1, &needed, format | DT_CALCRECT);
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  if (needed.right <= width && needed.bottom <= height) return "";
  std::string shown;
  for (wchar_t c : text) {
    if (c == L'\r' || c == L'\n') {
      shown += c == L'\r' ? "\\r" : "\\n";
    } else {
      shown += c < 128 ? static_cast<char>(c) : '?';
    }
  }
  return "control " + std::to_string(::GetDlgCtrlID(control)) + " needs " + std::to_string(needed.right) + "x" +
         std::to_string(needed.bottom) + ", has " + std::to_string(width) + "x" + std::to_string(height) + ": \"" +
         shown + "\"";
}

std::vector<unsigned char> ScreenPixels(const RECT& rect, BITMAPINFOHEADER* header) {
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  if (header != nullptr) *header = info;
  if (width <= 0 || height <= 0) return {};
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  ::SelectObject(memory, old);
  const DWORD rowSize = ((width * 3 + 3) / 4) * 4;
  std::vector<unsigned char> pixels(rowSize * height);
  ::GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return pixels;
}

bool CaretBlinksIn(HWND control, DWORD withinMs) {
  RECT rect{};
  if (!::GetWindowRect(control, &rect)) return false;
  // A blink goes back to what was shown before: one change alone is the
  // control (or the window system, late) painting something new.
  std::vector<std::vector<unsigned char>> seen{ScreenPixels(rect)};
  const DWORD start = ::GetTickCount();
  while (::GetTickCount() - start < withinMs) {
    ::Sleep(50);
    std::vector<unsigned char> now = ScreenPixels(rect);
    if (now == seen.back()) continue;
    for (size_t i = 0; i + 1 < seen.size(); ++i) {
      if (seen[i] == now) return true;
    }
    seen.push_back(std::move(now));
  }
  return false;
}

bool SaveWindowBitmap(HWND window, const std::wstring& path) {
  // The picture is read off the screen: the window first paints what it
  // holds now (a window that has just changed its view may not have yet).
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  ::Sleep(300);
  RECT rect{};
  if (!::GetWindowRect(window, &rect)) return false;
  BITMAPINFOHEADER info{};
  const std::vector<unsigned char> pixels = ScreenPixels(rect, &info);

  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  HANDLE out = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  ::WriteFile(out, &file, sizeof file, &written, nullptr);
  ::WriteFile(out, &info, sizeof info, &written, nullptr);
  ::WriteFile(out, pixels.data(), static_cast<DWORD>(pixels.size()), &written, nullptr);
  ::CloseHandle(out);
  return true;
}

}  // namespace q760::testkit
