// Whether the program's folder lets users who are not administrators add
// files to it: the rule on descriptors as Windows keeps them.
#include "trust/program_folder.h"

#include <sddl.h>

#include <gtest/gtest.h>

#include "support/handles.h"

namespace q760 {
namespace {

bool OthersMayAdd(const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  EXPECT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
      << sddl;
  UniqueLocalMemory held(descriptor);
  return OthersMayAddTo(descriptor);
}

TEST(ProgramFolderRule, UsersWhoMayAddFilesOrFoldersOrChangeTheDacl) {
  struct Case {
    const wchar_t* sddl;
    bool othersMayAdd;
  } cases[] = {
      // Program Files: administrators write, users read and run.
      {L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", false},
      // A folder in the root of C: as Windows makes one: Authenticated Users may modify.
      {L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;AU)(A;OICI;0x1200a9;;;BU)", true},
      {L"D:(A;;FA;;;WD)", true},                       // Everyone, full control
      {L"D:(A;;0x2;;;IU)", true},                      // INTERACTIVE may add a file
      {L"D:(A;;0x4;;;BU)", true},                      // Users may add a sub-folder
      {L"D:(A;;GW;;;AU)", true},                       // generic write
      {L"D:(A;;WD;;;BU)", true},                       // may rewrite the DACL
      {L"D:(A;;FA;;;BA)(A;;FA;;;S-1-5-21-1-2-3-1001)", false},  // one user's own folder: not "others"
      {L"D:(A;OICIIO;FA;;;BU)(A;;FA;;;BA)", false},    // for what is made inside only
      {L"D:(D;;FA;;;WD)(A;;FA;;;BU)", false},          // denied first, to everyone
      {L"D:(D;;0x6;;;WD)(A;;FA;;;BU)", true},          // adding denied, rewriting the DACL not
      {L"D:(A;;FA;;;BU)(D;;0x6;;;WD)", true},          // allowed before the denial
  };
  for (const Case& c : cases) EXPECT_EQ(OthersMayAdd(c.sddl), c.othersMayAdd) << testing::PrintToString(std::wstring(c.sddl));

  // No DACL at all lets everyone do everything.
  SECURITY_DESCRIPTOR open;
  ASSERT_TRUE(::InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(::SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
  EXPECT_TRUE(OthersMayAddTo(&open));
}

}  // namespace
}  // namespace q760
