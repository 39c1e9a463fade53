// What the running-copy rule reads of another process's image, and the
// unelevated copy's hold of its own image before the elevation prompt.
#include "trust/image_identity.h"

#include <gtest/gtest.h>

#include <string>

#include "testkit/test_paths.h"
#include "testkit/tool_processes.h"
#include "trust/own_image.h"

namespace q760 {
namespace {

std::wstring OwnPath() {
  std::wstring path(32768, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

bool IdentityOfPath(const std::wstring& path, FileIdentity& identity) {
  UniqueFileHandle file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      0, nullptr));
  return file && IdentityOfFile(file.get(), identity);
}

// Two names of one file agree; a copy of it does not. A process's image is
// the file it was started from.
TEST(ImageIdentity, SameFileByVolumeAndIdNotByName) {
  const std::wstring folder = L"C:\\q760_images";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  ASSERT_TRUE(testkit::WriteFileBytes(folder + L"\\a.bin", "same bytes"));
  ASSERT_TRUE(::CreateHardLinkW((folder + L"\\b.bin").c_str(), (folder + L"\\a.bin").c_str(), nullptr));
  ASSERT_TRUE(::CopyFileW((folder + L"\\a.bin").c_str(), (folder + L"\\c.bin").c_str(), FALSE));
  FileIdentity a, b, c;
  ASSERT_TRUE(IdentityOfPath(folder + L"\\a.bin", a));
  ASSERT_TRUE(IdentityOfPath(folder + L"\\b.bin", b));
  ASSERT_TRUE(IdentityOfPath(folder + L"\\c.bin", c));
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);

  auto idle = testkit::StartIdleProcessNamed(L"Q760_FWUpdateTool.exe", folder + L"\\idle");
  ASSERT_TRUE(idle);
  const OpenImage image = OpenImageOf(idle->Handle());
  ASSERT_TRUE(image.file);
  FileIdentity running, started;
  ASSERT_TRUE(IdentityOfFile(image.file.get(), running));
  ASSERT_TRUE(IdentityOfPath(folder + L"\\idle\\Q760_FWUpdateTool.exe", started));
  EXPECT_TRUE(running == started);
  FileIdentity own;
  ASSERT_TRUE(IdentityOfPath(OwnPath(), own));
  EXPECT_FALSE(running == own);
}

// The image this process runs is held: nobody may write, rename or delete
// it while the hold lasts. Another file by another path is not the image.
TEST(OwnImage, HeldWhenItIsTheRunningImageOnly) {
  const std::wstring path = OwnPath();
  {
    OwnImageHold hold = HoldOwnImage(path);
    ASSERT_TRUE(hold.file) << std::string(hold.mapped.begin(), hold.mapped.end()) << " / "
                           << std::string(hold.opened.begin(), hold.opened.end());
    EXPECT_FALSE(::MoveFileW(path.c_str(), (path + L".moved").c_str()));
    UniqueFileHandle writer(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(writer);
  }
  const std::wstring other = L"C:\\q760_other_image.exe";
  ASSERT_TRUE(::CopyFileW(path.c_str(), other.c_str(), FALSE));
  OwnImageHold hold = HoldOwnImage(other);
  EXPECT_FALSE(hold.file);
  EXPECT_FALSE(hold.mapped.empty());
  EXPECT_FALSE(hold.opened.empty());
}

}  // namespace
}  // namespace q760
