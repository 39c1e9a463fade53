// The keys the run keeps its records in, as Windows with UAC judges them:
// AccessCheck with the three tokens that meet them (testkit/user_security.h;
// Wine enforces no registry DACL, but computes what Windows would grant),
// for the journal's key as the run makes it and as it remakes one that
// another party made first.
#include "trust/protected_keys.h"

#include <gtest/gtest.h>
#include <sddl.h>

#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "records/journal_store.h"
#include "records/status_record.h"
#include "testkit/user_security.h"

namespace q760 {
namespace {

using testkit::TestToken;

constexpr const wchar_t* kJournalKey = L"SOFTWARE\\Corvane\\Q760_FWUpdateTool\\Journal";

std::vector<BYTE> DescriptorOfKey(const wchar_t* path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, READ_CONTROL | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return {};
  const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD size = 0;
  ::RegGetKeySecurity(key, what, nullptr, &size);
  std::vector<BYTE> descriptor(size);
  if (size == 0 || ::RegGetKeySecurity(key, what, descriptor.data(), &size) != ERROR_SUCCESS) descriptor.clear();
  ::RegCloseKey(key);
  return descriptor;
}

ACCESS_MASK Granted(std::vector<BYTE>& descriptor, TestToken kind) {
  const GENERIC_MAPPING mapping{KEY_READ, KEY_WRITE, KEY_EXECUTE, KEY_ALL_ACCESS};
  ACCESS_MASK granted = 0;
  EXPECT_TRUE(testkit::GrantedAccess(descriptor.data(), kind, mapping, granted)) << static_cast<int>(kind);
  return granted;
}

constexpr ACCESS_MASK kKeyChange = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC |
                                   WRITE_OWNER;

// Owner Administrators; the run may do all it needs, a token without
// enabled Administrators may read and nothing more.
void ExpectOnlyAdministratorsMayChange(const wchar_t* path) {
  std::vector<BYTE> descriptor = DescriptorOfKey(path);
  ASSERT_FALSE(descriptor.empty());
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  ASSERT_TRUE(::GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted));
  EXPECT_TRUE(::IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
  EXPECT_EQ(WhyKeyIsForeign(descriptor.data()), nullptr);
  EXPECT_EQ(Granted(descriptor, TestToken::Elevated) & KEY_ALL_ACCESS, static_cast<ACCESS_MASK>(KEY_ALL_ACCESS));
  for (TestToken other : {TestToken::AdministratorsDenyOnly, TestToken::WithoutAdministrators}) {
    const ACCESS_MASK granted = Granted(descriptor, other);
    EXPECT_EQ(granted & KEY_READ, static_cast<ACCESS_MASK>(KEY_READ)) << static_cast<int>(other);
    EXPECT_EQ(granted & kKeyChange, 0u) << static_cast<int>(other) << std::hex << " " << granted;
  }
}

// As an administrator's unelevated process leaves a key it made under the
// "object creator" owner policy: owned by the user.
void GiveKeyToTheUser(const wchar_t* path) {
  testkit::UserOwnedSecurity user(L"D:P(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)(A;OICI;KR;;;BU)");
  ASSERT_TRUE(user.Valid());
  HKEY key = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, WRITE_OWNER | KEY_WOW64_64KEY, &key), ERROR_SUCCESS);
  ASSERT_EQ(::RegSetKeySecurity(key, OWNER_SECURITY_INFORMATION, user.Attributes()->lpSecurityDescriptor),
            ERROR_SUCCESS);
  ::RegCloseKey(key);
}

bool HasValue(const wchar_t* path, const wchar_t* name) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
    return false;
  }
  const bool has = ::RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  ::RegCloseKey(key);
  return has;
}

void DeleteRecordKeys() {
  ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kJournalKey, KEY_WOW64_64KEY, 0);
  ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kStatusRecordKey, KEY_WOW64_64KEY, 0);
}

JournalEntry AnEntry() {
  JournalEntry entry;
  entry.imei = L"864209040000017";
  entry.versionBefore = L"81.20.0103.05";
  entry.carriedVersion = L"81.20.0104.00";
  entry.containerSha256 = std::wstring(64, L'a');
  entry.mode = RunMode::Factory;
  entry.attempt = 1;
  entry.time = L"2026-12-18T05:00:00Z";
  return entry;
}

// A key of the records' place that is a registry link to another key: it
// is refused and deleted as a link (its target keeps what it holds), and
// the run's key is made in its place.
TEST(RecordKeys, AKeyThatIsALinkIsDeletedAsALinkAndMadeAgain) {
  const wchar_t* base = L"SOFTWARE\\Q760LinkTest";
  const std::wstring target = std::wstring(base) + L"\\Target";
  const std::wstring linkPath = std::wstring(base) + L"\\Status";
  HKEY raw = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, target.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                              nullptr, &raw, nullptr),
            ERROR_SUCCESS);
  const DWORD kept = 7;
  ::RegSetValueExW(raw, L"Kept", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kept), sizeof kept);
  ::RegCloseKey(raw);
  ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, linkPath.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &raw, nullptr),
            ERROR_SUCCESS);
  const std::wstring to = L"\\Registry\\Machine\\" + target;
  ASSERT_EQ(::RegSetValueExW(raw, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(to.data()),
                             static_cast<DWORD>(to.size() * sizeof(wchar_t))),
            ERROR_SUCCESS);
  ::RegCloseKey(raw);
  DWORD value = 0, size = sizeof value;
  ASSERT_EQ(::RegGetValueW(HKEY_LOCAL_MACHINE, linkPath.c_str(), L"Kept", RRF_RT_REG_DWORD,
                           nullptr, &value, &size),
            ERROR_SUCCESS)
      << "the link does not lead to its target";

  ProtectedKey made = OpenProtectedKey(linkPath, KEY_QUERY_VALUE | KEY_SET_VALUE, true);
  ASSERT_TRUE(made.key) << made.error;
  EXPECT_STREQ(made.remadeBecause, "is a link");
  const DWORD written = 1;
  EXPECT_EQ(::RegSetValueExW(made.key.get(), L"Written", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&written),
                             sizeof written),
            ERROR_SUCCESS);
  made.key.reset();

  // The target holds what it held, and nothing of the run's.
  size = sizeof value;
  EXPECT_EQ(::RegGetValueW(HKEY_LOCAL_MACHINE, target.c_str(), L"Kept", RRF_RT_REG_DWORD,
                           nullptr, &value, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, kept);
  size = sizeof value;
  EXPECT_NE(::RegGetValueW(HKEY_LOCAL_MACHINE, target.c_str(), L"Written", RRF_RT_REG_DWORD,
                           nullptr, &value, &size),
            ERROR_SUCCESS);
  size = sizeof value;
  EXPECT_EQ(::RegGetValueW(HKEY_LOCAL_MACHINE, linkPath.c_str(), L"Written", RRF_RT_REG_DWORD,
                           nullptr, &value, &size),
            ERROR_SUCCESS);
}

TEST(RecordKeys, JournalKeyMadeByTheRunAdmitsOnlyAdministrators) {
  DeleteRecordKeys();
  ASSERT_EQ(WriteJournal(AnEntry()), ERROR_SUCCESS);
  ExpectOnlyAdministratorsMayChange(kStatusRecordKey);
  ExpectOnlyAdministratorsMayChange(kJournalKey);
  const JournalRead read = ReadJournal();
  EXPECT_EQ(read.kind, JournalRead::Kind::Entry);
  EXPECT_TRUE(read.distrusted.empty()) << read.distrusted;
  DeleteRecordKeys();
}

// A journal key another party made first (as an administrator's unelevated
// process does under the "object creator" owner policy, or one whose DACL
// lets others write): its entry is never used, and the key is made again
// with the run's own descriptor, for reading and for writing alike.
TEST(RecordKeys, JournalKeyOfAnotherPartyIsRemadeAndItsEntryIgnored) {
  struct Case {
    const char* what;
    const wchar_t* dacl;  // made owned by this process's user when `userOwned`
    bool userOwned;
    const char* why;
  };
  const Case cases[] = {
      {"owned by the user", L"D:P(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)(A;OICI;KR;;;BU)", true, "is owned by another account"},
      {"Users may write", L"O:BAD:P(A;OICI;KA;;;BA)(A;OICI;KA;;;BU)", false, "lets others write into it"},
  };
  for (const Case& c : cases) {
    for (bool byWrite : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (byWrite ? ", then written" : ", then read"));
      DeleteRecordKeys();
      {
        LONG error = 0;
        ASSERT_TRUE(OpenStatusRecordKey(KEY_READ, &error)) << error;
      }
      HKEY planted = nullptr;
      PSECURITY_DESCRIPTOR admins = nullptr;
      std::unique_ptr<testkit::UserOwnedSecurity> user;
      SECURITY_ATTRIBUTES* attributes = nullptr;
      SECURITY_ATTRIBUTES adminsAttributes{sizeof adminsAttributes, nullptr, FALSE};
      if (c.userOwned) {
        user = std::make_unique<testkit::UserOwnedSecurity>(c.dacl);
        ASSERT_TRUE(user->Valid());
        attributes = user->Attributes();
      } else {
        ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(c.dacl, SDDL_REVISION_1, &admins, nullptr));
        adminsAttributes.lpSecurityDescriptor = admins;
        attributes = &adminsAttributes;
      }
      ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kJournalKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                                  attributes, &planted, nullptr),
                ERROR_SUCCESS);
      // Set again: Wine applies the parent's inheritable entries in place of
      // the DACL handed to the creation.
      ASSERT_EQ(::RegSetKeySecurity(planted, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                    attributes->lpSecurityDescriptor),
                ERROR_SUCCESS);
      if (admins != nullptr) ::LocalFree(admins);
      const std::wstring forged = FormatJournalEntry(AnEntry());
      ASSERT_EQ(::RegSetValueExW(planted, L"Entry", 0, REG_SZ, reinterpret_cast<const BYTE*>(forged.c_str()),
                                 static_cast<DWORD>((forged.size() + 1) * sizeof(wchar_t))),
                ERROR_SUCCESS);
      ::RegCloseKey(planted);
      std::vector<BYTE> before = DescriptorOfKey(kJournalKey);
      EXPECT_STREQ(WhyKeyIsForeign(before.data()), c.why);

      if (byWrite) {
        JournalEntry mine = AnEntry();
        mine.carriedVersion = L"81.20.0105.00";
        ASSERT_EQ(WriteJournal(mine), ERROR_SUCCESS);
        const JournalRead read = ReadJournal();
        ASSERT_TRUE(read.entry);
        EXPECT_EQ(read.entry->carriedVersion, L"81.20.0105.00");
      } else {
        const JournalRead read = ReadJournal();
        EXPECT_EQ(read.kind, JournalRead::Kind::Absent);
        EXPECT_FALSE(read.entry);
        EXPECT_EQ(read.distrusted, std::string("The key HKLM\\SOFTWARE\\Corvane\\Q760_FWUpdateTool\\Journal ") + c.why +
                                       "; it was deleted and made again, and no journal entry of it is used");
        EXPECT_TRUE(ReadJournal().distrusted.empty()) << "judged once";
      }
      ExpectOnlyAdministratorsMayChange(kJournalKey);
    }
  }
  DeleteRecordKeys();
}

// The status record's key of another party goes with the journal below it.
TEST(RecordKeys, StatusKeyOfAnotherPartyTakesTheJournalWithIt) {
  DeleteRecordKeys();
  ASSERT_EQ(WriteJournal(AnEntry()), ERROR_SUCCESS);
  GiveKeyToTheUser(kStatusRecordKey);

  const JournalRead read = ReadJournal();
  EXPECT_FALSE(read.entry);
  EXPECT_EQ(read.distrusted, "The key HKLM\\SOFTWARE\\Corvane\\Q760_FWUpdateTool is owned by another account; it was "
                             "deleted and made again, and no journal entry of it is used");
  ExpectOnlyAdministratorsMayChange(kStatusRecordKey);
  EXPECT_TRUE(DescriptorOfKey(kJournalKey).empty()) << "the journal's key went with it";
  DeleteRecordKeys();
}

// A check changes nothing: a key of another party, the status record's or
// the journal's, is left as it is, descriptor and values, and its entry
// counts as none; the check writes no value of its own into it.
TEST(RecordKeys, ACheckLeavesAKeyOfAnotherPartyAsItIs) {
  for (const wchar_t* path : {kStatusRecordKey, kJournalKey}) {
    SCOPED_TRACE(std::string(path, path + wcslen(path)));
    DeleteRecordKeys();
    ASSERT_EQ(WriteJournal(AnEntry()), ERROR_SUCCESS);
    GiveKeyToTheUser(path);
    const std::vector<BYTE> before = DescriptorOfKey(path);

    const JournalRead read = ReadJournal(ForeignKey::Leave);
    EXPECT_FALSE(read.entry);
    EXPECT_EQ(read.distrusted, std::string("The key HKLM\\") + std::string(path, path + wcslen(path)) +
                                   " is owned by another account; it was left as it is, and no journal entry of it "
                                   "is used");
    RunResult result;
    result.mode = RunMode::Check;
    result.exitCode = 22;
    result.exitName = "UpdateAvailable";
    if (std::wcscmp(path, kStatusRecordKey) == 0) {
      EXPECT_FALSE(WriteCheckRecord(result));
    }

    EXPECT_EQ(DescriptorOfKey(path), before);
    EXPECT_TRUE(HasValue(kJournalKey, L"Entry")) << "the entry is still there";
    EXPECT_FALSE(HasValue(kStatusRecordKey, L"LastCheckResult"));
  }
  DeleteRecordKeys();
}

}  // namespace
}  // namespace q760
