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

// Appended, last, by the program itself when it starts itself again through
// the elevation prompt; the copy started so never asks a second time. No
// documented option begins with a slash, so it cannot be mistaken for one.
// Matched exactly and only as the last argument; it counts toward no limit.
constexpr const wchar_t* kElevatedRestartMarker = L"/q760:elevated-restart";

struct CommandLinePlan {
  enum class Outcome { StartupHandshake, Run, TooManyArguments, UnknownArgument };
  Outcome outcome = Outcome::Run;
  bool logSwitch = false;
  bool elevatedRestart = false;  // the marker was the last argument
  RunMode mode = RunMode::Normal;
  // The per-argument steps in order, up to and including a failing one; each
  // mode option is logged when it is read, so the caller replays these.
  std::vector<CommandLineStep> steps;
};

CommandLinePlan PlanCommandLine(const std::vector<std::wstring>& args);

// What an administrator's unelevated start (Administrators deny-only) does.
enum class UnelevatedStart {
  RestartElevated,     // Normal mode, first start: through the prompt, once
  EndStillNotElevated, // started through the prompt and still not elevated: 3, no second prompt
  EndUnattended,       // nobody is there to answer a prompt: 3
};
UnelevatedStart DecideUnelevatedStart(RunMode mode, bool elevatedRestart);

// The arguments joined into one command-line tail that CommandLineToArgvW
// splits back into exactly `args` (blanks, quotes and backslashes kept).
std::wstring JoinArguments(const std::vector<std::wstring>& args);

// The log line written when a mode option is read, with the argument as typed.
const char* ModeLogFormat(RunMode mode);

bool EqualsIgnoringAsciiCase(const std::wstring& a, const std::wstring& b);

}  // namespace q760
