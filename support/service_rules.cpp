#include "support/service_rules.h"

#include <algorithm>

namespace q760 {

uint32_t StopPendingPollMs(uint32_t waitHintMs) {
  return std::clamp<uint32_t>(waitHintMs / 10, 1000, 10000);
}

uint32_t StopRequestedPollMs(uint32_t waitHintMs, uint32_t startTick, uint32_t nowTick) {
  const uint32_t elapsed = nowTick - startTick;
  if (elapsed > kServiceStopLimitMs) return 0;
  return std::min(std::max(waitHintMs, kServiceMinPollMs), kServiceStopLimitMs - elapsed + 1);
}

bool StopLimitPassed(uint32_t startTick, uint32_t nowTick) {
  return static_cast<uint32_t>(nowTick - startTick) > kServiceStopLimitMs;
}

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// The executable part of a command: the quoted text when it starts with a
// quote, otherwise everything up to the first ".exe" that ends a word (so
// unquoted folders with spaces still work), or up to the first blank when
// there is no ".exe".
std::wstring ExecutablePart(const std::wstring& command) {
  size_t begin = 0;
  while (begin < command.size() && IsBlank(command[begin])) ++begin;
  if (begin < command.size() && command[begin] == L'"') {
    const size_t close = command.find(L'"', begin + 1);
    return command.substr(begin + 1, close == std::wstring::npos ? std::wstring::npos : close - begin - 1);
  }
  std::wstring folded;
  for (wchar_t c : command) folded.push_back(FoldAscii(c));
  for (size_t at = folded.find(L".exe", begin); at != std::wstring::npos; at = folded.find(L".exe", at + 1)) {
    const size_t end = at + 4;
    if (end == folded.size() || IsBlank(folded[end])) return command.substr(begin, end - begin);
  }
  size_t end = begin;
  while (end < command.size() && !IsBlank(command[end])) ++end;
  return command.substr(begin, end - begin);
}

}  // namespace

std::wstring ServiceExeFileName(const std::wstring& configuredPath) {
  const std::wstring exe = ExecutablePart(configuredPath);
  const size_t slash = exe.rfind(L'\\');
  if (slash == std::wstring::npos) return L"";
  std::wstring name;
  for (size_t i = slash + 1; i < exe.size(); ++i) name.push_back(FoldAscii(exe[i]));
  return name;
}

std::wstring SelfDeleteParameters(const std::wstring& quotedPath, const std::wstring& systemFolder) {
  return L"/c for /l %i in (1,1,15) do (\"" + systemFolder + L"\\ping.exe\" -n 3 127.0.0.1 >nul & del /q " +
         quotedPath + L" 2>nul & if not exist " + quotedPath + L" exit)";
}

bool InterpreterWouldExpand(const std::wstring& path) { return path.find(L'%') != std::wstring::npos; }

}  // namespace q760
