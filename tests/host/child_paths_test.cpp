#include "trust/child_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace q760 {
namespace {

// The longest name a child's path appends to the work folder.
constexpr size_t kName = 16;  // "DownloadTool.exe"

std::wstring FolderOf(size_t characters) {
  // "C:\" then folders of "x" up to `characters` in all (no closing backslash).
  std::wstring path = L"C:\\";
  while (path.size() < characters) path += (path.size() % 50 == 49) ? L'\\' : L'x';
  return path;
}

TEST(ChildFolderFromFinalPath, TakesTheDriveLetterPathAndRefusesTheRest) {
  struct Case {
    std::wstring finalPath;
    ChildFolderCheck check;
    std::wstring folder;
  };
  const std::vector<Case> cases = {
      {L"\\\\?\\C:\\Users\\Ann\\AppData\\Local\\Temp\\vmrDrivertemp", ChildFolderCheck::Usable,
       L"C:\\Users\\Ann\\AppData\\Local\\Temp\\vmrDrivertemp\\"},
      // A junction above the folder, resolved: the final path names where the
      // folder really is, on whichever volume.
      {L"\\\\?\\D:\\Redirected\\Temp\\vmrDrivertemp", ChildFolderCheck::Usable,
       L"D:\\Redirected\\Temp\\vmrDrivertemp\\"},
      {L"\\\\?\\c:\\windows\\SystemTemp\\vmrDrivertemp\\", ChildFolderCheck::Usable,
       L"c:\\windows\\SystemTemp\\vmrDrivertemp\\"},
      {L"C:\\Temp\\vmrDrivertemp", ChildFolderCheck::Usable, L"C:\\Temp\\vmrDrivertemp\\"},
      // No drive letter: a share, a volume mounted without a letter.
      {L"\\\\?\\UNC\\server\\share\\Temp\\vmrDrivertemp", ChildFolderCheck::NoDriveLetter, L""},
      {L"\\\\?\\Volume{0b2c5e7a-1d3f-4b8e-9a61-5f0c2d7e8b94}\\Temp\\vmrDrivertemp", ChildFolderCheck::NoDriveLetter,
       L""},
      {L"\\\\server\\share\\vmrDrivertemp", ChildFolderCheck::NoDriveLetter, L""},
      {L"\\\\?\\1:\\Temp", ChildFolderCheck::NoDriveLetter, L""},
      {L"\\\\?\\C:", ChildFolderCheck::NoDriveLetter, L""},
      {L"\\\\?\\C:\\", ChildFolderCheck::NoDriveLetter, L""},
      {L"C:Temp\\vmrDrivertemp", ChildFolderCheck::NoDriveLetter, L""},
      {L"", ChildFolderCheck::NoDriveLetter, L""},
  };
  for (const Case& c : cases) {
    std::wstring folder = L"left over";
    EXPECT_EQ(ChildFolderFromFinalPath(c.finalPath, kName, folder), c.check)
        << std::string(c.finalPath.begin(), c.finalPath.end());
    EXPECT_EQ(folder, c.folder) << std::string(c.finalPath.begin(), c.finalPath.end());
  }
}

TEST(ChildFolderFromFinalPath, EveryChildPathStaysWithinMaxPath) {
  std::wstring folder;
  // The folder, its backslash and the longest name: 259 characters at most.
  const std::wstring fits = FolderOf(kChildPathMax - kName - 1);
  EXPECT_EQ(ChildFolderFromFinalPath(L"\\\\?\\" + fits, kName, folder), ChildFolderCheck::Usable);
  EXPECT_EQ((folder + std::wstring(kName, L'n')).size(), kChildPathMax);
  const std::wstring over = FolderOf(kChildPathMax - kName);
  EXPECT_EQ(ChildFolderFromFinalPath(L"\\\\?\\" + over, kName, folder), ChildFolderCheck::TooLong);
  EXPECT_EQ(folder, L"");
  // The "\\?\" prefix does not count: the children get the path without it.
  EXPECT_EQ(ChildFolderFromFinalPath(fits, kName, folder), ChildFolderCheck::Usable);
}

TEST(ChildEnvironment, SystemVariablesWithThePathAndTempOfTheRun) {
  const std::vector<std::wstring> system = {
      L"SystemRoot=C:\\Windows", L"ComSpec=C:\\Windows\\system32\\cmd.exe",
      L"Path=C:\\Windows\\system32;C:\\Program Files\\Vendor\\bin", L"TEMP=C:\\Windows\\TEMP",
      L"TMP=C:\\Windows\\TEMP", L"=C:=C:\\Users\\Ann\\Downloads", L"windir=C:\\Windows", L"broken"};
  const auto environment =
      ChildEnvironment(system, L"C:\\Windows\\system32", L"C:\\Windows", L"C:\\Temp\\vmrDrivertemp\\");
  EXPECT_EQ(environment, (std::vector<std::wstring>{
                             L"ComSpec=C:\\Windows\\system32\\cmd.exe",
                             L"Path=C:\\Windows\\system32;C:\\Windows;C:\\Windows\\system32\\Wbem",
                             L"SystemRoot=C:\\Windows",
                             L"TEMP=C:\\Temp\\vmrDrivertemp",
                             L"TMP=C:\\Temp\\vmrDrivertemp",
                             L"windir=C:\\Windows",
                         }));
}

TEST(ChildEnvironment, PathOfAnySpellingIsReplacedAndTempStaysWithoutAWorkFolder) {
  const auto environment = ChildEnvironment({L"PATH=C:\\Users\\Ann\\bin", L"path=D:\\x", L"Temp=C:\\Windows\\TEMP"},
                                            L"C:\\Windows\\system32", L"C:\\Windows", L"");
  EXPECT_EQ(environment, (std::vector<std::wstring>{L"Path=C:\\Windows\\system32;C:\\Windows;C:\\Windows\\system32\\Wbem",
                                                    L"Temp=C:\\Windows\\TEMP"}));
}

TEST(EnvironmentBlock, EachStringEndsInANulAndOneMoreEndsTheBlock) {
  EXPECT_EQ(EnvironmentBlock({L"A=1", L"B=2"}), std::wstring(L"A=1\0B=2\0\0", 9));
  EXPECT_EQ(EnvironmentBlock({}), std::wstring(L"\0\0", 2));
}

}  // namespace
}  // namespace q760
