// Prints what a failing case needs into the test program's output (CTest
// keeps it): the program's logs, the simulated modules' traces, the
// companion service's journal and the driver installer's. Linked into the
// test programs themselves (not the test kit's library), so that its
// listener is registered before the first case runs.
#include "testkit/failure_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "testkit/companion_service_control.h"
#include "testkit/standins/companion_service/service_settings.h"
#include "testkit/standins/driver_installer/installer_settings.h"
#include "testkit/test_paths.h"

namespace q760::testkit {
namespace {

// A log of a run that went wrong can hold megabytes of the flash tool's
// output; its end tells what happened.
constexpr size_t kMostBytes = 256 * 1024;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

void Print(const std::string& title, const std::string& text) {
  if (text.empty()) return;
  std::printf("\n===== %s =====\n", title.c_str());
  if (text.size() > kMostBytes) {
    std::printf("[... the first %zu bytes left out ...]\n", text.size() - kMostBytes);
    std::fwrite(text.data() + text.size() - kMostBytes, 1, kMostBytes, stdout);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  if (text.back() != '\n') std::printf("\n");
  std::printf("===== end of %s =====\n", title.c_str());
}

class FailureOutput : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { TakeModuleTraces(); }
  void OnTestEnd(const ::testing::TestInfo& test) override {
    const auto traces = TakeModuleTraces();
    if (!test.result()->Failed()) return;
    std::printf("\n%s.%s failed; what the run left:\n", test.test_suite_name(), test.name());
    Print("the program's log " + Narrow(AppLogPath()), ReadFileBytes(AppLogPath()));
    Print("the MBIM channel's log " + Narrow(MbimLogPath()), ReadFileBytes(MbimLogPath()));
    for (const auto& [file, trace] : traces) Print("the simulated module's trace " + Narrow(file), trace);
    Print("the companion service's trace", ReadFileBytes(companion::kTraceFile));
    if (CompanionService::Installed()) {
      Print("the companion service in the Service Control Manager now",
            "listed, state " + std::to_string(CompanionService::State()) + ", process " +
                std::to_string(CompanionService::ProcessId()));
    }
    Print("the driver installer's journal", ReadFileBytes(driverinstaller::kJournalPath));
    std::fflush(stdout);
  }
};

[[maybe_unused]] const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FailureOutput);
  return true;
}();

}  // namespace
}  // namespace q760::testkit
