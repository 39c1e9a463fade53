#include "app/command_line.h"

#include <gtest/gtest.h>

namespace q760 {
namespace {

using Outcome = CommandLinePlan::Outcome;

struct Case {
  std::vector<std::wstring> args;
  Outcome outcome;
  bool log;
  RunMode mode;
  size_t modeLines;  // mode options logged before the outcome
};

TEST(CommandLine, RulesTable) {
  const Case cases[] = {
      {{}, Outcome::Run, false, RunMode::Normal, 0},
      {{L"-startup"}, Outcome::StartupHandshake, false, RunMode::Normal, 0},
      {{L"-Startup"}, Outcome::UnknownArgument, false, RunMode::Normal, 0},
      {{L"-startup", L"-log"}, Outcome::UnknownArgument, true, RunMode::Normal, 0},
      {{L"-log", L"-startup"}, Outcome::UnknownArgument, true, RunMode::Normal, 0},
      {{L"-log"}, Outcome::Run, true, RunMode::Normal, 0},
      {{L"-LOG", L"-FORTEST"}, Outcome::Run, true, RunMode::Test, 1},
      {{L"-fortest", L"-log"}, Outcome::Run, true, RunMode::Test, 1},
      {{L"-ForFactory"}, Outcome::Run, false, RunMode::Factory, 1},
      {{L"-ForPKNU"}, Outcome::Run, false, RunMode::PKNU, 1},
      {{L"-forservice", L"-Log"}, Outcome::Run, true, RunMode::Service, 1},
      {{L"-log", L"-log"}, Outcome::Run, true, RunMode::Normal, 0},
      {{L"-ForTest", L"-ForFactory"}, Outcome::TooManyArguments, false, RunMode::Normal, 0},
      {{L"-ForTest", L"junk"}, Outcome::TooManyArguments, false, RunMode::Normal, 0},
      {{L"-log", L"-ForTest", L"-ForFactory"}, Outcome::TooManyArguments, true, RunMode::Normal, 0},
      {{L"junk"}, Outcome::UnknownArgument, false, RunMode::Normal, 0},
      {{L"-log", L"-ForTests"}, Outcome::UnknownArgument, true, RunMode::Normal, 0},
      {{L""}, Outcome::UnknownArgument, false, RunMode::Normal, 0},
      {{L"-log", L"-startup", L"x"}, Outcome::TooManyArguments, true, RunMode::Normal, 0},
  };
  for (const auto& c : cases) {
    std::wstring shown;
    for (const auto& a : c.args) shown += L"[" + a + L"]";
    SCOPED_TRACE(std::string(shown.begin(), shown.end()));
    const CommandLinePlan plan = PlanCommandLine(c.args);
    EXPECT_EQ(plan.outcome, c.outcome);
    EXPECT_EQ(plan.logSwitch, c.log);
    if (c.outcome != Outcome::Run) continue;
    EXPECT_EQ(plan.mode, c.mode);
    EXPECT_EQ(plan.steps.size(), c.modeLines);
  }
}

TEST(CommandLine, ModeLineKeepsTheArgumentAsTyped) {
  const CommandLinePlan plan = PlanCommandLine({L"-fORtEST", L"-log"});
  ASSERT_EQ(plan.steps.size(), 1u);
  EXPECT_EQ(plan.steps[0].argument, L"-fORtEST");
  EXPECT_STREQ(ModeLogFormat(RunMode::Test), "CommandLine arg is %ws ,The tool is for Test !");
  EXPECT_STREQ(ModeLogFormat(RunMode::Factory), "CommandLine arg is %ws ,The tool is for Test !");
  EXPECT_STREQ(ModeLogFormat(RunMode::PKNU), "CommandLine arg is %ws ,The tool is for Oru-PKNU !");
  EXPECT_STREQ(ModeLogFormat(RunMode::Service), "CommandLine arg is %ws , The tool is for Win-service !");
}

}  // namespace
}  // namespace q760
