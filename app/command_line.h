#pragma once

#include <string>
#include <vector>

#include "support/run_mode.h"

namespace q760 {

// What the start routine does with its arguments (those after the program
// name). The rules are kept free of Windows so they can be tested natively.
struct CommandLineStep {
  enum class Kind { ModeOption, UnknownArgument };
  Kind kind;
  RunMode mode;           // for ModeOption
  std::wstring argument;  // exactly as typed
};

struct CommandLinePlan {
  enum class Outcome { StartupHandshake, Run, TooManyArguments, UnknownArgument };
  Outcome outcome = Outcome::Run;
  bool logSwitch = false;
  RunMode mode = RunMode::Normal;
  // The per-argument steps in order, up to and including a failing one; each
  // mode option is logged when it is read, so the caller replays these.
  std::vector<CommandLineStep> steps;
};

CommandLinePlan PlanCommandLine(const std::vector<std::wstring>& args);

// The log line written when a mode option is read, with the argument as typed.
const char* ModeLogFormat(RunMode mode);

bool EqualsIgnoringAsciiCase(const std::wstring& a, const std::wstring& b);

}  // namespace q760
