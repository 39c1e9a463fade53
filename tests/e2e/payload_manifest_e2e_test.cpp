// The build's manifest (written beside the executable) against what a run of
// that executable really writes into its work folder: every file of the set
// this machine gets, with the size and SHA-256 the manifest states, and the
// firmware version the manifest read from the container at build time is the
// one the program reads at run time.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <regex>
#include <string>

#include "testkit/e2e_machine.h"
#include "testkit/file_digest.h"
#include "testkit/process_runner.h"
#include "testkit/test_paths.h"
#include "testkit/window_driver.h"

namespace q760::testkit {
namespace {

constexpr int kCancelButton = 1016;
constexpr int kFlsVersionText = 1011;

struct Carried {
  std::string type;
  int id = 0;
  unsigned long long size = 0;
  std::string sha256;
};

// The manifest's carried files by their name in the payload layout
// ("DownLoadsw.fls", "x64/FlashUSB.inf", ...). The manifest writes one file
// per line in a fixed form.
std::map<std::string, Carried> CarriedFiles(const std::string& manifest) {
  static const std::regex entry(
      R"re(\{"name": "([^"]+)", "type": "([A-Z]+)", "id": ([0-9]+), "size": ([0-9]+), "sha256": "([0-9a-f]{64})"\})re");
  std::map<std::string, Carried> files;
  for (std::sregex_iterator it(manifest.begin(), manifest.end(), entry), end; it != end; ++it) {
    files[(*it)[1]] = Carried{(*it)[2], std::stoi((*it)[3]), std::stoull((*it)[4]), (*it)[5]};
  }
  return files;
}

std::wstring WorkFolder() {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"vmrDrivertemp\\";
}

TEST(PayloadManifestE2E, ManifestMatchesTheFilesARunWritesIntoItsWorkFolder) {
  std::wstring manifestPath = ProductExe();
  ASSERT_GT(manifestPath.size(), 4u);
  manifestPath.replace(manifestPath.size() - 4, 4, L".manifest.json");
  const std::string manifest = ReadFileBytes(manifestPath);
  ASSERT_FALSE(manifest.empty()) << "no manifest beside the executable";
  EXPECT_NE(manifest.find("\"version\": \"1.0.0.11\""), std::string::npos);
  const auto carried = CarriedFiles(manifest);
  ASSERT_EQ(carried.size(), 14u) << manifest;

  AttachSimpleModule();
  ChildProcess product;
  HWND window = StartProductWindow(product, L"", 120000);
  ASSERT_NE(window, nullptr);
  // The identity is shown once the container tool has unpacked the
  // container: every payload file is written by then.
  const DWORD start = ::GetTickCount();
  std::wstring shown = ControlText(window, kFlsVersionText);
  while (shown.find(L"81.") == std::wstring::npos && ::GetTickCount() - start < 60000) {
    ::Sleep(50);
    shown = ControlText(window, kFlsVersionText);
  }

  // This machine is 64-bit Windows: the container, its tool and the x64 set,
  // each under the name it has in the layout's folder.
  int compared = 0;
  for (const auto& [name, file] : carried) {
    const bool x86 = name.rfind("x86/", 0) == 0;
    if (x86) continue;
    const std::string baseName = name.rfind("x64/", 0) == 0 ? name.substr(4) : name;
    const std::string bytes = ReadFileBytes(WorkFolder() + std::wstring(baseName.begin(), baseName.end()));
    EXPECT_EQ(bytes.size(), file.size) << name << " (" << file.type << " " << file.id << ")";
    EXPECT_EQ(Sha256Hex(bytes), file.sha256) << name << " (" << file.type << " " << file.id << ")";
    ++compared;
  }
  EXPECT_EQ(compared, 8);

  std::smatch version;
  ASSERT_TRUE(std::regex_search(manifest, version, std::regex(R"re("firmware": \{"module_id": "Q760", "version": "([^"]+)"\})re")))
      << manifest;
  EXPECT_EQ(shown, L"FlsVersion:   " + std::wstring(version[1].first, version[1].second));

  PressButton(window, kCancelButton);
  EXPECT_EQ(product.Wait(120000), 10);
}

}  // namespace
}  // namespace q760::testkit
