// The status record's key, judged by Windows' own access check with the
// three kinds of token that meet it (testkit/user_security.h; Wine enforces
// no registry DACL, but AccessCheck computes what Windows would grant).
#include "records/status_record.h"

#include <gtest/gtest.h>
#include <sddl.h>

#include <vector>

#include "testkit/user_security.h"

namespace q760 {
namespace {

std::vector<BYTE> DescriptorOf(HKEY key) {
  const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD size = 0;
  ::RegGetKeySecurity(key, what, nullptr, &size);
  std::vector<BYTE> descriptor(size);
  if (size == 0 || ::RegGetKeySecurity(key, what, descriptor.data(), &size) != ERROR_SUCCESS) descriptor.clear();
  return descriptor;
}

ACCESS_MASK Granted(std::vector<BYTE>& descriptor, testkit::TestToken kind) {
  const GENERIC_MAPPING mapping{KEY_READ, KEY_WRITE, KEY_EXECUTE, KEY_ALL_ACCESS};
  ACCESS_MASK granted = 0;
  EXPECT_TRUE(testkit::GrantedAccess(descriptor.data(), kind, mapping, granted));
  return granted;
}

void DeleteRecordKey() {
  ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kStatusRecordKey, KEY_WOW64_64KEY, 0);
}

// Also a key that was there already with a DACL that let Users write: it
// gets the record's own.
TEST(StatusRecordKey, OnlySystemAndAdministratorsMayChangeItOthersRead) {
  using testkit::TestToken;
  for (const bool planted : {false, true}) {
    SCOPED_TRACE(planted ? "key there already, Users may write" : "new key");
    DeleteRecordKey();
    if (planted) {
      PSECURITY_DESCRIPTOR open = nullptr;
      ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;KA;;;BU)(A;OICI;KA;;;BA)",
                                                                       SDDL_REVISION_1, &open, nullptr));
      SECURITY_ATTRIBUTES attributes{sizeof attributes, open, FALSE};
      HKEY key = nullptr;
      ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kStatusRecordKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                                  &attributes, &key, nullptr),
                ERROR_SUCCESS);
      ::RegCloseKey(key);
      ::LocalFree(open);
    }
    LONG error = 0;
    UniqueRegistryKey key = OpenStatusRecordKey(KEY_READ | READ_CONTROL, &error);
    ASSERT_TRUE(key) << error;
    std::vector<BYTE> descriptor = DescriptorOf(key.get());
    ASSERT_FALSE(descriptor.empty());

    EXPECT_EQ(Granted(descriptor, TestToken::Elevated) & KEY_ALL_ACCESS, static_cast<ACCESS_MASK>(KEY_ALL_ACCESS));
    for (TestToken other : {TestToken::AdministratorsDenyOnly, TestToken::WithoutAdministrators}) {
      const ACCESS_MASK granted = Granted(descriptor, other);
      EXPECT_EQ(granted & KEY_READ, static_cast<ACCESS_MASK>(KEY_READ));
      EXPECT_EQ(granted & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE | WRITE_DAC | WRITE_OWNER), 0u)
          << std::hex << granted;
    }

    // The subkeys (the journal's) inherit it.
    HKEY sub = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(key.get(), L"Journal", 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &sub,
                                nullptr),
              ERROR_SUCCESS);
    std::vector<BYTE> subDescriptor = DescriptorOf(sub);
    ::RegCloseKey(sub);
    EXPECT_EQ(Granted(subDescriptor, TestToken::AdministratorsDenyOnly) & (KEY_SET_VALUE | DELETE | WRITE_DAC), 0u);
    ::RegDeleteKeyExW(key.get(), L"Journal", KEY_WOW64_64KEY, 0);
  }
  DeleteRecordKey();
}

}  // namespace
}  // namespace q760
