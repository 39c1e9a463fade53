#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "trust/work_folder.h"

namespace q760 {
namespace {

// GetTempPath2W as a LocalSystem caller gets it.
DWORD WINAPI SystemTemp(DWORD size, LPWSTR buffer) {
  const std::wstring folder = L"C:\\Windows\\SystemTemp\\";
  if (size <= folder.size()) return static_cast<DWORD>(folder.size() + 1);
  folder.copy(buffer, folder.size());
  buffer[folder.size()] = 0;
  return static_cast<DWORD>(folder.size());
}

std::wstring Temp() {
  wchar_t temp[MAX_PATH + 1] = {};
  ::GetTempPathW(MAX_PATH, temp);
  return temp;
}

TEST(WorkFolderPlace, ByTheRunsAccountAndWhatTheSystemHas) {
  // An administrator's run keeps its temporary folder and the fixed name.
  EXPECT_EQ(WorkFolderPathFor(false, nullptr), Temp() + L"vmrDrivertemp\\");
  EXPECT_EQ(WorkFolderPathFor(false, SystemTemp), Temp() + L"vmrDrivertemp\\");
  // LocalSystem: under SystemTemp, where no standard user can create.
  EXPECT_EQ(WorkFolderPathFor(true, SystemTemp), L"C:\\Windows\\SystemTemp\\vmrDrivertemp\\");
  // Without it (Wine 8, older Windows): a name nobody can guess first, the
  // same for the whole process.
  const std::wstring random = WorkFolderPathFor(true, nullptr);
  const std::string narrow(random.begin(), random.end());
  const std::wstring temp = Temp();
  EXPECT_EQ(random.compare(0, temp.size(), temp), 0) << narrow;
  EXPECT_TRUE(std::regex_match(narrow.substr(temp.size()), std::regex(R"(vmrDrivertemp-[0-9a-f]{16}\\)"))) << narrow;
  EXPECT_EQ(WorkFolderPathFor(true, nullptr), random);
}

TEST(WorkFolderPlace, LeftOversAreOnlyTheProgramsOwnFolders) {
  const std::wstring base = L"C:\\q760_work_base\\";
  ASSERT_TRUE(::CreateDirectoryW(base.c_str(), nullptr));
  // Made by the user (Wine reports every folder as the user's): not the
  // program's, so it stays; nor are a file or another name taken.
  ASSERT_TRUE(::CreateDirectoryW((base + L"vmrDrivertemp-0123456789abcdef").c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW((base + L"vmrDrivertemp").c_str(), nullptr));
  HANDLE file = ::CreateFileW((base + L"vmrDrivertemp-file").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ::CloseHandle(file);
  EXPECT_TRUE(OwnLeftOverWorkFolders(base).empty());
}

// Where the work folder goes, judged through one handle before anything in
// it is touched: nothing, a file, a folder of the user's (Wine reports every
// folder as the user's, so the program's own cannot be shown here). The run
// works beside anything but its own, in a name of its own.
TEST(WorkFolderPlace, WhatIsFoundWhereTheWorkFolderGoes) {
  const std::wstring base = L"C:\\q760_found\\";
  ASSERT_TRUE(::CreateDirectoryW(base.c_str(), nullptr));
  EXPECT_EQ(JudgeFoundWorkFolder(base + L"absent").kind, FoundWorkFolder::Kind::Nothing);

  HANDLE file = ::CreateFileW((base + L"a file").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ::CloseHandle(file);
  const FoundWorkFolder aFile = JudgeFoundWorkFolder(base + L"a file");
  EXPECT_EQ(aFile.kind, FoundWorkFolder::Kind::Foreign);
  EXPECT_STREQ(aFile.why, "is not a folder");
  EXPECT_FALSE(aFile.handle);

  ASSERT_TRUE(::CreateDirectoryW((base + L"vmrDrivertemp").c_str(), nullptr));
  const FoundWorkFolder users = JudgeFoundWorkFolder(base + L"vmrDrivertemp");
  EXPECT_EQ(users.kind, FoundWorkFolder::Kind::Foreign);
  EXPECT_STREQ(users.why, "is owned by another account");

  const std::wstring fresh = FreshWorkFolderBeside(base + L"vmrDrivertemp\\");
  const std::string narrow(fresh.begin(), fresh.end());
  EXPECT_TRUE(std::regex_match(narrow, std::regex(R"(C:\\q760_found\\vmrDrivertemp-[0-9a-f]{16}\\)"))) << narrow;
}

// The folder's volume keeps ACLs and is a fixed drive: the prefix's C: is.
TEST(WorkFolderPlace, TheVolumeOfTheTemporaryFolderKeepsAcls) {
  HANDLE folder = ::CreateFileW(Temp().c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(folder, INVALID_HANDLE_VALUE);
  const char* why = WhyVolumeIsUnfit(folder);
  ::CloseHandle(folder);
  EXPECT_EQ(why, nullptr) << why;
}

}  // namespace
}  // namespace q760
