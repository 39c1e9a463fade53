// The log folder and the descriptors this program gives what it makes
// (the work folder's are tested with the work folder),
// judged as Windows with UAC would judge them: AccessCheck with the three
// tokens a descriptor meets there (Wine runs the check faithfully, though
// it enforces no DACL on files), the rule for a folder found there, and the
// move aside of one that is not the program's.
#include "trust/log_folder.h"

#include <gtest/gtest.h>
#include <sddl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/application.h"
#include "flashing/tool_process.h"
#include "module/mbim_log.h"
#include "trust/secure_files.h"
#include "testkit/test_paths.h"
#include "testkit/user_security.h"

namespace q760 {
namespace {

using testkit::TestToken;

// This process's user as SDDL text: the owner Windows gives an object whose
// descriptor names none, where a policy makes the creator (not
// Administrators) the default owner.
std::wstring UserSidText() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return L"BA";
  UniqueHandle token(raw);
  alignas(TOKEN_USER) unsigned char buffer[256];
  DWORD size = 0;
  if (!::GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &size)) return L"BA";
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) return L"BA";
  std::wstring sid(text);
  ::LocalFree(text);
  return sid;
}

// AccessCheck wants an owner and a primary group in the descriptor. Where
// the program leaves the owner to the system, the worst case goes in: the
// user, whose unelevated processes then hold the owner's implied rights.
PSECURITY_DESCRIPTOR FromSddl(std::wstring sddl) {
  if (sddl.find(L"G:") == std::wstring::npos) sddl.insert(std::min(sddl.find(L"D:"), sddl.size()), L"G:SY");
  if (sddl.find(L"O:") == std::wstring::npos) sddl.insert(0, L"O:" + UserSidText());
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  EXPECT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                                     nullptr))
      << std::string(sddl.begin(), sddl.end());
  return descriptor;
}

ACCESS_MASK Granted(PSECURITY_DESCRIPTOR descriptor, TestToken token, const GENERIC_MAPPING& mapping) {
  ACCESS_MASK granted = 0;
  EXPECT_TRUE(testkit::GrantedAccess(descriptor, token, mapping, granted)) << "token " << static_cast<int>(token);
  return granted;
}

const GENERIC_MAPPING kFileMapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
const GENERIC_MAPPING kMutexMapping{STANDARD_RIGHTS_READ | MUTANT_QUERY_STATE, STANDARD_RIGHTS_WRITE,
                                    STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE, MUTANT_ALL_ACCESS};

// Writing, deleting, changing the DACL or the owner: none of it may reach a
// token that is not elevated.
constexpr ACCESS_MASK kChange = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER;

// What the elevated run itself needs of each, and that nobody else gets it.
TEST(DescriptorsUnderUac, LogFolderItsFilesThePipeAndTheMutex) {
  for (bool localSystem : {false, true}) {
    SCOPED_TRACE(localSystem ? "LocalSystem" : "elevated administrator");
    PSECURITY_DESCRIPTOR folder = FromSddl(LogFolderSddl(localSystem));
    ASSERT_NE(folder, nullptr);
    PSECURITY_DESCRIPTOR file = testkit::InheritedDescriptor(folder, false);
    ASSERT_NE(file, nullptr);

    struct Object {
      const char* what;
      PSECURITY_DESCRIPTOR descriptor;
      ACCESS_MASK needed;
    };
    for (const Object& object : {Object{"log folder", folder, FILE_ADD_FILE | FILE_LIST_DIRECTORY | FILE_TRAVERSE},
                                 Object{"log file", file, FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA}}) {
      SCOPED_TRACE(object.what);
      EXPECT_EQ(Granted(object.descriptor, TestToken::Elevated, kFileMapping) & object.needed, object.needed);
      // Nothing at all for anyone else: whoever may open the folder or a
      // file in it may hold it open against the run.
      EXPECT_EQ(Granted(object.descriptor, TestToken::AdministratorsDenyOnly, kFileMapping), 0u);
      EXPECT_EQ(Granted(object.descriptor, TestToken::WithoutAdministrators, kFileMapping), 0u);
    }
    ::LocalFree(file);
    ::LocalFree(folder);
  }
  // The flash tool's output pipe: an unelevated process of the same user
  // must not connect to it and feed the run an output of its own.
  PSECURITY_DESCRIPTOR pipe = FromSddl(kToolPipeSddl);
  ASSERT_NE(pipe, nullptr);
  const ACCESS_MASK pipeNeeded = FILE_READ_DATA | FILE_WRITE_DATA | SYNCHRONIZE;
  EXPECT_EQ(Granted(pipe, TestToken::Elevated, kFileMapping) & pipeNeeded, pipeNeeded);
  EXPECT_EQ(Granted(pipe, TestToken::AdministratorsDenyOnly, kFileMapping), 0u);
  EXPECT_EQ(Granted(pipe, TestToken::WithoutAdministrators, kFileMapping), 0u);
  ::LocalFree(pipe);

  PSECURITY_DESCRIPTOR mutex = FromSddl(kSingleInstanceMutexSddl);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(Granted(mutex, TestToken::Elevated, kMutexMapping) & MUTANT_ALL_ACCESS, MUTANT_ALL_ACCESS);
  EXPECT_EQ(Granted(mutex, TestToken::AdministratorsDenyOnly, kMutexMapping), 0u);
  EXPECT_EQ(Granted(mutex, TestToken::WithoutAdministrators, kMutexMapping), 0u);
  ::LocalFree(mutex);
}

// The rule for a log folder found there, on descriptors as Windows keeps
// them (Wine reports every folder as the user's, so real folders show only
// the "another owner" branch).
TEST(LogFolderRule, OwnerDaclAndKind) {
  constexpr DWORD kFolder = FILE_ATTRIBUTE_DIRECTORY;
  struct Case {
    const char* what;
    DWORD attributes;
    const wchar_t* sddl;
    const char* expected;
  };
  const Case cases[] = {
      {"made by this program", kFolder, L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FR;;;BU)", nullptr},
      {"made by it as LocalSystem", kFolder, L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FR;;;BU)", nullptr},
      {"a deny entry and an entry for what is made inside only", kFolder,
       L"O:BAD:P(D;;FA;;;WD)(A;OICIIO;FA;;;CO)(A;;FA;;;BA)", nullptr},
      {"owned by a user", kFolder, L"O:BUD:P(A;OICI;FA;;;BA)", "is owned by another account"},
      // What an earlier version left: owner Administrators, the DACL
      // inherited from C:\, where Authenticated Users may modify.
      {"inherited from the drive's root", kFolder,
       L"O:BAD:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)(A;ID;0x1301bf;;;AU)(A;ID;0x1200a9;;;BU)", "lets others write into it"},
      {"users may add files", kFolder, L"O:SYD:(A;;FA;;;SY)(A;;0x2;;;BU)", "lets others write into it"},
      {"users may change the DACL", kFolder, L"O:BAD:(A;;FA;;;BA)(A;;WD;;;BU)", "lets others write into it"},
      {"no DACL at all", kFolder, L"O:BA", "lets others write into it"},
      {"a link", kFolder | FILE_ATTRIBUTE_REPARSE_POINT, L"O:BAD:P(A;OICI;FA;;;BA)", "is a link"},
      {"a file", FILE_ATTRIBUTE_NORMAL, L"O:BAD:P(A;;FA;;;BA)", "is not a folder"},
  };
  for (const Case& c : cases) {
    PSECURITY_DESCRIPTOR descriptor = FromSddl(c.sddl);
    ASSERT_NE(descriptor, nullptr) << c.what;
    const char* got = WhyLogFolderIsForeign(c.attributes, descriptor);
    if (c.expected == nullptr) {
      EXPECT_EQ(got, nullptr) << c.what << ": " << got;
    } else {
      EXPECT_STREQ(got, c.expected) << c.what;
    }
    ::LocalFree(descriptor);
  }
}

std::vector<std::wstring> MovedAside(const std::wstring& name) {
  std::vector<std::wstring> moved;
  for (const std::wstring& entry : testkit::NamesInFolder(L"C:\\")) {
    if (entry.rfind(name + L"-moved-", 0) == 0) moved.push_back(entry);
  }
  return moved;
}

// A folder someone else left there (Wine shows every folder as the user's)
// is kept, renamed aside, and never written into; the logs go into a fresh
// folder, held from then on; both logs agree on it.
TEST(LogFolder, ForeignFolderIsMovedAsideAndKeptAndANewOneIsHeld) {
  testkit::UserOwnedSecurity security(L"D:(A;OICI;FA;;;WD)");
  ASSERT_TRUE(security.Valid());
  ASSERT_TRUE(::CreateDirectoryW(L"C:\\q760_foreign_log", security.Attributes()));
  ASSERT_TRUE(testkit::WriteFileBytes(L"C:\\q760_foreign_log\\planted.log", "theirs\r\n"));

  ASSERT_TRUE(PrepareLogFolder(L"C:\\q760_foreign_log"));
  EXPECT_TRUE(PrepareLogFolder(L"c:\\Q760_FOREIGN_LOG"));  // the same folder, the same verdict
  EXPECT_TRUE(testkit::NamesInFolder(L"C:\\q760_foreign_log").empty());
  const auto moved = MovedAside(L"q760_foreign_log");
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(testkit::ReadFileBytes(L"C:\\" + moved[0] + L"\\planted.log"), "theirs\r\n");
  const std::wstring note = TakeLogFolderNote();
  EXPECT_EQ(note, L"Log folder C:\\q760_foreign_log is owned by another account; it was moved aside to C:\\" +
                      moved[0] + L" and this run logs into a new one.");
  EXPECT_TRUE(TakeLogFolderNote().empty());  // logged once

  // A file in the folder's place goes aside the same way.
  ASSERT_TRUE(testkit::WriteFileBytes(L"C:\\q760_file_log", "a file"));
  ASSERT_TRUE(PrepareLogFolder(L"C:\\q760_file_log"));
  ASSERT_EQ(MovedAside(L"q760_file_log").size(), 1u);
  EXPECT_EQ(testkit::ReadFileBytes(L"C:\\" + MovedAside(L"q760_file_log")[0]), "a file");
  EXPECT_NE(TakeLogFolderNote().find(L"is not a folder"), std::wstring::npos);

  // Held: it can be neither deleted nor renamed while the process runs.
  EXPECT_FALSE(::RemoveDirectoryW(L"C:\\q760_foreign_log"));
  EXPECT_FALSE(::MoveFileW(L"C:\\q760_foreign_log", L"C:\\q760_swapped"));
  UniqueFileHandle file = OpenLogFileInFolder(L"C:\\q760_foreign_log", L"app.log", FILE_SHARE_READ);
  EXPECT_TRUE(file);
}

// Another party made the folder first and holds it open without delete
// sharing: it can be neither used nor moved aside. The run makes a folder of
// its own beside it, under a name nobody can guess, holds it, and says so
// once; the held folder gets nothing.
TEST(LogFolder, FolderHeldByAnotherPartyLeavesTheRunAFolderOfItsOwn) {
  testkit::UserOwnedSecurity security(L"D:(A;OICI;FA;;;WD)");
  ASSERT_TRUE(security.Valid());
  ASSERT_TRUE(::CreateDirectoryW(L"C:\\q760_held_log", security.Attributes()));
  UniqueFileHandle holder(::CreateFileW(L"C:\\q760_held_log", FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  ASSERT_TRUE(holder);

  ASSERT_TRUE(PrepareLogFolder(L"C:\\q760_held_log"));
  const std::wstring own = PreparedLogFolder(L"c:\\Q760_HELD_LOG");
  ASSERT_EQ(own.rfind(L"C:\\q760_held_log-run-", 0), 0u);
  const std::wstring suffix = own.substr(std::wstring(L"C:\\q760_held_log-run-").size());
  EXPECT_EQ(suffix.size(), 32u);
  EXPECT_EQ(suffix.find_first_not_of(L"0123456789abcdef"), std::wstring::npos);
  EXPECT_EQ(TakeLogFolderNote(), L"Log folder C:\\q760_held_log is owned by another account and could not be moved "
                                 L"aside; this run logs into " + own + L".");
  EXPECT_TRUE(MovedAside(L"q760_held_log").empty());

  UniqueFileHandle file = OpenLogFileInFolder(L"C:\\q760_held_log", L"app.log", FILE_SHARE_READ);
  ASSERT_TRUE(file);
  EXPECT_TRUE(testkit::FileExists(own + L"\\app.log"));
  EXPECT_TRUE(testkit::NamesInFolder(L"C:\\q760_held_log").empty());
  // Its own folder is held like the usual one.
  EXPECT_FALSE(::MoveFileW(own.c_str(), L"C:\\q760_swapped_own"));
}

// The folder an earlier elevated run made is the usual case of every run
// after the first. Wine shows every folder as the user's, so the judge here
// takes it as the program's own: it must be held and written into, with
// nothing moved aside (a judging handle that keeps DELETE turns the hold
// away with a sharing violation, and no run after the first would log).
TEST(LogFolder, FolderOfAnEarlierRunIsTakenOverAndHeld) {
  ASSERT_TRUE(::CreateDirectoryW(L"C:\\q760_earlier_log", nullptr));
  ASSERT_TRUE(testkit::WriteFileBytes(L"C:\\q760_earlier_log\\app.log", "earlier\r\n"));

  ASSERT_TRUE(PrepareLogFolder(L"C:\\q760_earlier_log", [](HANDLE) -> const char* { return nullptr; }));
  EXPECT_TRUE(MovedAside(L"q760_earlier_log").empty());
  EXPECT_TRUE(TakeLogFolderNote().empty());
  EXPECT_FALSE(::MoveFileW(L"C:\\q760_earlier_log", L"C:\\q760_swapped_earlier"));
  UniqueFileHandle file = OpenLogFileInFolder(L"C:\\q760_earlier_log", L"app.log", FILE_SHARE_READ);
  ASSERT_TRUE(file);
  EXPECT_EQ(::GetFileSize(file.get(), nullptr), 9u);
}

// A log file made beforehand as a second name of another file would have
// the elevated program append to that file.
TEST(LogFolder, LogFileWithASecondNameIsNotWritten) {
  testkit::ClearProductLogs();
  ASSERT_TRUE(PrepareLogFolder(L"c:\\CorvaneLog"));
  const std::wstring victim = L"C:\\q760_victim.txt";
  ASSERT_TRUE(testkit::WriteFileBytes(victim, "keep me\r\n"));
  ASSERT_TRUE(::CreateHardLinkW(L"C:\\CorvaneLog\\Mbim_LibLog.log", victim.c_str(), nullptr));

  EXPECT_EQ(MbimLibLog::Write("[ok] %s", "a line"), -1);
  EXPECT_EQ(testkit::ReadFileBytes(victim), "keep me\r\n");
  EXPECT_FALSE(OpenLogFileInFolder(L"C:\\CorvaneLog", L"Mbim_LibLog.log", FILE_SHARE_READ));

  // Once the second name is gone, the log is written again.
  ASSERT_TRUE(::DeleteFileW(L"C:\\CorvaneLog\\Mbim_LibLog.log"));
  EXPECT_EQ(MbimLibLog::Write("[ok] %s", "a line"), 0);
  EXPECT_EQ(testkit::ReadFileBytes(victim), "keep me\r\n");
}

}  // namespace
}  // namespace q760
