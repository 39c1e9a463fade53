// Where the program lies when it is started: a folder that users who are
// not administrators may add files to is named in the log and in the result
// file.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

#include "testkit/process_runner.h"
#include "testkit/test_paths.h"

namespace q760::testkit {
namespace {

constexpr const wchar_t* kResultFile = L"C:\\CorvaneLog\\Q760_FWUpdateTool.result.json";

// Copies the program into `folder`, runs it there in Factory mode
// (elevated, as management software starts it; no module, so it ends with 4
// after the gates) and returns its result file.
nlohmann::json RunFrom(const std::wstring& folder, std::vector<std::string>& log) {
  const std::wstring product = folder + L"\\Q760_FWUpdateTool.exe";
  EXPECT_TRUE(::CopyFileW(ProductExe().c_str(), product.c_str(), FALSE));
  ClearProductLogs();
  ChildProcess run;
  EXPECT_TRUE(run.Start(product, L"-ForFactory -log"));
  EXPECT_EQ(run.Wait(60000), 4);
  log = ReadLogMessages(AppLogPath());
  return nlohmann::json::parse(ReadFileBytes(kResultFile), nullptr, false);
}

TEST(ProgramPlaceE2E, AFolderOthersMayAddFilesToIsNamed) {
  std::vector<std::string> log;
  // Made before the scenario starts (tests/e2e/hooks/shared_program_folder.sh):
  // everyone may write it. Wine keeps no DACL of a folder's own, so it is made
  // so on the Unix side; the rule on the DACLs Windows keeps is
  // win.ProgramFolderRule.
  ASSERT_TRUE(FileExists(L"C:\\q760 shared")) << "the shared folder was not made";
  const nlohmann::json shared = RunFrom(L"C:\\q760 shared", log);
  ASSERT_TRUE(shared.is_object());
  EXPECT_EQ(shared["startedFromWritableFolder"], true);
  const std::string line =
      "The program was started from C:\\q760 shared\\, a folder users who are not administrators may add files to.";
  EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << ::testing::PrintToString(log);

  // A folder made as any other here (the user's; others may read and run).
  ASSERT_TRUE(::CreateDirectoryW(L"C:\\q760 administrators", nullptr));
  const nlohmann::json own = RunFrom(L"C:\\q760 administrators", log);
  ASSERT_TRUE(own.is_object());
  EXPECT_EQ(own["startedFromWritableFolder"], false);
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.find("The program was started from") == 0; }),
            0);
}

}  // namespace
}  // namespace q760::testkit
