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
      {{L"-Check"}, Outcome::Run, false, RunMode::Check, 1},
      {{L"-log", L"-CHECK"}, Outcome::Run, true, RunMode::Check, 1},
      {{L"-check", L"-Log"}, Outcome::Run, true, RunMode::Check, 1},
      {{L"-Check", L"-ForFactory"}, Outcome::TooManyArguments, false, RunMode::Normal, 0},
      {{L"-log", L"-Check", L"-ForPKNU"}, Outcome::TooManyArguments, true, RunMode::Normal, 0},
      {{L"-Checks"}, Outcome::UnknownArgument, false, RunMode::Normal, 0},
      {{L"-ForTest", L"-ForFactory"}, Outcome::TooManyArguments, false, RunMode::Normal, 0},
      {{L"-ForTest", L"junk"}, Outcome::TooManyArguments, false, RunMode::Normal, 0},
      {{L"-log", L"-ForTest", L"-ForFactory"}, Outcome::TooManyArguments, true, RunMode::Normal, 0},
      {{L"junk"}, Outcome::UnknownArgument, false, RunMode::Normal, 0},
      {{L"-log", L"-ForTests"}, Outcome::UnknownArgument, true, RunMode::Normal, 0},
      {{L""}, Outcome::UnknownArgument, false, RunMode::Normal, 0},
      {{L"-log", L"-startup", L"x"}, Outcome::TooManyArguments, true, RunMode::Normal, 0},
      // The restart marker, last, is accepted and counts toward no limit;
      // anywhere else, or spelt otherwise, it is an unknown argument.
      {{kElevatedRestartMarker}, Outcome::Run, false, RunMode::Normal, 0},
      {{L"-log", L"-ForFactory", kElevatedRestartMarker}, Outcome::Run, true, RunMode::Factory, 1},
      {{kElevatedRestartMarker, L"-log"}, Outcome::UnknownArgument, true, RunMode::Normal, 0},
      {{L"-ForTest", kElevatedRestartMarker, kElevatedRestartMarker}, Outcome::TooManyArguments, false,
       RunMode::Normal, 0},
      {{L"/Q760:ELEVATED-RESTART"}, Outcome::UnknownArgument, false, RunMode::Normal, 0},
      {{L"-ForTest", L"junk", kElevatedRestartMarker}, Outcome::TooManyArguments, false, RunMode::Normal, 0},
  };
  for (const auto& c : cases) {
    std::wstring shown;
    for (const auto& a : c.args) shown += L"[" + a + L"]";
    SCOPED_TRACE(std::string(shown.begin(), shown.end()));
    const CommandLinePlan plan = PlanCommandLine(c.args);
    EXPECT_EQ(plan.outcome, c.outcome);
    EXPECT_EQ(plan.logSwitch, c.log);
    EXPECT_EQ(plan.elevatedRestart, !c.args.empty() && c.args.back() == kElevatedRestartMarker);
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
  EXPECT_STREQ(ModeLogFormat(RunMode::Check), "CommandLine arg is %ws ,The tool is for Check !");
}

TEST(CommandLine, MarkerNeverCollidesWithADocumentedOption) {
  for (const wchar_t* option :
       {L"-log", L"-ForTest", L"-ForFactory", L"-ForPKNU", L"-ForService", L"-Check", L"-startup"}) {
    EXPECT_FALSE(EqualsIgnoringAsciiCase(option, kElevatedRestartMarker));
  }
}

TEST(UnelevatedStart, OnlyAFirstNormalStartAsksForElevation) {
  EXPECT_EQ(DecideUnelevatedStart(RunMode::Normal, false), UnelevatedStart::RestartElevated);
  EXPECT_EQ(DecideUnelevatedStart(RunMode::Normal, true), UnelevatedStart::EndStillNotElevated);
  for (RunMode mode : {RunMode::Test, RunMode::Factory, RunMode::PKNU, RunMode::Service, RunMode::Check}) {
    EXPECT_EQ(DecideUnelevatedStart(mode, false), UnelevatedStart::EndUnattended);
    EXPECT_EQ(DecideUnelevatedStart(mode, true), UnelevatedStart::EndUnattended);
  }
}

// The restarted copy must see the arguments as typed, whatever they hold.
TEST(JoinArguments, QuotesAsTheSystemSplits) {
  struct Case {
    std::vector<std::wstring> args;
    std::wstring expected;
  };
  const Case cases[] = {
      {{}, L""},
      {{L"-log", L"-ForTest"}, L"-log -ForTest"},
      {{L""}, LR"("")"},
      {{L"a b"}, LR"("a b")"},
      {{LR"(a"b)"}, LR"("a\"b")"},
      {{LR"(C:\dir\)"}, LR"(C:\dir\)"},               // no blank: backslashes as they stand
      {{LR"(C:\my dir\)"}, LR"("C:\my dir\\")"},     // doubled before the closing quote
      {{LR"(x\"y)"}, LR"("x\\\"y")"},               // the backslash escaped, then the escaped quote
      {{L"tab\there", L"-log"}, L"\"tab\there\" -log"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinArguments(c.args), c.expected);
}

}  // namespace
}  // namespace q760
