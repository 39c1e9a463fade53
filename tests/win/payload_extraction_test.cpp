// The payload written into the work folder: the set of the running Windows'
// bitness, under that set's file names, each file a byte-exact copy of its
// own resource. The bitness is passed in, so the 32-bit set is tried here
// too, though every test machine is 64-bit.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "firmware/container_digest.h"
#include "firmware/payload_extraction.h"
#include "support/housekeeping.h"
#include "testkit/file_digest.h"
#include "testkit/test_paths.h"

namespace q760 {
namespace {

struct Carried {
  const wchar_t* name;
  const wchar_t* type;
  int id;
};

std::string ResourceBytes(int id, const wchar_t* type) {
  HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(id), type);
  if (found == nullptr) return "(no resource)";
  const void* bytes = ::LockResource(::LoadResource(nullptr, found));
  return std::string(static_cast<const char*>(bytes), ::SizeofResource(nullptr, found));
}

TEST(PayloadExtraction, EachBitnessWritesItsOwnSetFromItsOwnResources) {
  const struct {
    bool windows64;
    const wchar_t* folder;
    std::vector<Carried> files;
    WORD machine;  // of the tools that run on the module's side of the update
  } cases[] = {
      {true,
       L"C:\\q760_payload\\set64\\",
       {{L"DownLoadsw.fls", L"FLS", 133},
        {L"FlsTool.exe", L"EXE", 150},
        {L"DownloadTool.dll", L"DLL", 130},
        {L"DownloadTool.exe", L"EXE", 131},
        {L"flashusb.cat", L"CAT", 138},
        {L"FlashUSB.inf", L"INF", 139},
        {L"FlashUsb.sys", L"SYS", 140},
        {L"dpinst.exe", L"EXE", 155}},
       IMAGE_FILE_MACHINE_AMD64},
      {false,
       L"C:\\q760_payload\\set32\\",
       {{L"DownLoadsw.fls", L"FLS", 133},
        {L"FlsTool.exe", L"EXE", 150},
        {L"DownloadTool.dll", L"DLL", 154},
        {L"DownloadTool.exe", L"EXE", 153},
        {L"flashusb.cat", L"CAT", 142},
        {L"flashusb.inf", L"INF", 143},
        {L"flashusb.sys", L"SYS", 144},
        {L"dpinst.exe", L"EXE", 156}},
       IMAGE_FILE_MACHINE_I386},
  };
  ::CreateDirectoryW(L"C:\\q760_payload", nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windows64 ? "64-bit set" : "32-bit set");
    const std::wstring folder = c.folder;
    DeleteDirectory(folder.substr(0, folder.size() - 1));  // an earlier run's

    const ExtractionOutcome outcome = ExtractPayload(folder, c.windows64);
    ASSERT_EQ(outcome.kind, ExtractionOutcome::Kind::Done);
    EXPECT_EQ(outcome.downloadToolPath, folder + L"DownloadTool.exe");
    EXPECT_EQ(outcome.flsFilePath, folder + L"DownLoadsw.fls");

    std::vector<std::wstring> names;
    for (const Carried& file : c.files) names.push_back(file.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(testkit::NamesInFolder(folder), names) << "the other set's names, or a file of both";
    for (const Carried& file : c.files) {
      SCOPED_TRACE(file.id);
      const std::string written = testkit::ReadFileBytes(folder + file.name);
      EXPECT_FALSE(written.empty());
      EXPECT_TRUE(written == ResourceBytes(file.id, file.type)) << "not a copy of its own resource";
    }
    EXPECT_EQ(testkit::MachineOf(folder + L"DownloadTool.exe"), c.machine);
    EXPECT_EQ(testkit::MachineOf(folder + L"dpinst.exe"), c.machine);
  }
}

// The digest the program names its container by is the one the build took
// of the file it carries, and that file is the one the program carries.
TEST(PayloadExtraction, TheCarriedContainersDigestIsTheBuildsHashOfTheCarriedFile) {
  const std::string file = testkit::ReadFileBytes(testkit::CarriedContainerFile());
  ASSERT_FALSE(file.empty());
  EXPECT_TRUE(file == ResourceBytes(133, L"FLS"));
  const std::wstring named = CarriedContainerSha256();
  EXPECT_EQ(std::string(named.begin(), named.end()), testkit::Sha256Hex(file));
}

}  // namespace
}  // namespace q760
