#include "trust/child_paths.h"

#include <algorithm>
#include <cwctype>

namespace q760 {
namespace {

std::wstring UpperName(std::wstring_view variable) {
  std::wstring name(variable.substr(0, variable.find(L'=')));
  for (auto& c : name) c = static_cast<wchar_t>(std::towupper(c));
  return name;
}

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

ChildFolderCheck ChildFolderFromFinalPath(std::wstring_view finalPath, size_t longestName, std::wstring& folder) {
  folder.clear();
  constexpr std::wstring_view kLocalPrefix = L"\\\\?\\";
  std::wstring_view path = finalPath;
  if (path.substr(0, kLocalPrefix.size()) == kLocalPrefix) path.remove_prefix(kLocalPrefix.size());
  // "X:\" and at least one folder below it; "\\?\UNC\..." (a share) and
  // "\\?\Volume{...}\" (a volume mounted without a letter) have no letter.
  if (path.size() < 4 || !IsDriveLetter(path[0]) || path[1] != L':' || path[2] != L'\\') {
    return ChildFolderCheck::NoDriveLetter;
  }
  while (path.size() > 3 && path.back() == L'\\') path.remove_suffix(1);
  std::wstring built(path);
  built += L'\\';
  if (built.size() + longestName > kChildPathMax) return ChildFolderCheck::TooLong;
  folder = std::move(built);
  return ChildFolderCheck::Usable;
}

std::vector<std::wstring> ChildEnvironment(const std::vector<std::wstring>& systemVariables,
                                           const std::wstring& systemFolder, const std::wstring& windowsFolder,
                                           const std::wstring& tempFolder) {
  std::vector<std::wstring> variables;
  for (const std::wstring& variable : systemVariables) {
    const size_t equals = variable.find(L'=');
    if (equals == 0 || equals == std::wstring::npos) continue;
    const std::wstring name = UpperName(variable);
    if (name == L"PATH") continue;
    if (!tempFolder.empty() && (name == L"TEMP" || name == L"TMP")) continue;
    variables.push_back(variable);
  }
  variables.push_back(L"Path=" + systemFolder + L";" + windowsFolder + L";" + systemFolder + L"\\Wbem");
  if (!tempFolder.empty()) {
    std::wstring temp = tempFolder;
    // As TEMP is set, without its closing backslash (the system adds one).
    while (temp.size() > 3 && temp.back() == L'\\') temp.pop_back();
    variables.push_back(L"TEMP=" + temp);
    variables.push_back(L"TMP=" + temp);
  }
  std::stable_sort(variables.begin(), variables.end(),
                   [](const std::wstring& a, const std::wstring& b) { return UpperName(a) < UpperName(b); });
  return variables;
}

std::wstring EnvironmentBlock(const std::vector<std::wstring>& variables) {
  std::wstring block;
  for (const std::wstring& variable : variables) {
    block += variable;
    block += L'\0';
  }
  block += L'\0';
  // An empty block still needs its two NULs.
  if (variables.empty()) block += L'\0';
  return block;
}

}  // namespace q760
