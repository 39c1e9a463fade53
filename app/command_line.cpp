#include "app/command_line.h"

namespace q760 {
namespace {

wchar_t LowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

struct ModeOption {
  const wchar_t* name;
  RunMode mode;
};

constexpr ModeOption kModeOptions[] = {
    {L"-ForTest", RunMode::Test},
    {L"-ForFactory", RunMode::Factory},
    {L"-ForPKNU", RunMode::PKNU},
    {L"-ForService", RunMode::Service},
    {L"-Check", RunMode::Check},
};

}  // namespace

bool EqualsIgnoringAsciiCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

const char* ModeLogFormat(RunMode mode) {
  switch (mode) {
    case RunMode::Test:
    case RunMode::Factory:
      return "CommandLine arg is %ws ,The tool is for Test !";
    case RunMode::PKNU:
      return "CommandLine arg is %ws ,The tool is for Oru-PKNU !";
    case RunMode::Service:
      return "CommandLine arg is %ws , The tool is for Win-service !";
    case RunMode::Check:
      return "CommandLine arg is %ws ,The tool is for Check !";
    case RunMode::Normal:
      break;
  }
  return nullptr;
}

UnelevatedStart DecideUnelevatedStart(RunMode mode, bool elevatedRestart) {
  if (mode != RunMode::Normal) return UnelevatedStart::EndUnattended;
  return elevatedRestart ? UnelevatedStart::EndStillNotElevated : UnelevatedStart::RestartElevated;
}

std::wstring JoinArguments(const std::vector<std::wstring>& args) {
  std::wstring line;
  for (const std::wstring& arg : args) {
    if (!line.empty()) line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
      line += arg;
      continue;
    }
    // Quoted: backslashes count only in front of a quote (doubled there,
    // and before the closing quote); a quote inside is escaped.
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : arg) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      if (c == L'"') backslashes = backslashes * 2 + 1;
      line.append(backslashes, L'\\');
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
  }
  return line;
}

CommandLinePlan PlanCommandLine(const std::vector<std::wstring>& given) {
  CommandLinePlan plan;
  std::vector<std::wstring> args = given;
  if (!args.empty() && args.back() == kElevatedRestartMarker) {
    plan.elevatedRestart = true;
    args.pop_back();
  }
  // "-startup" is matched exactly, and only as the single argument.
  if (args.size() == 1 && args[0] == L"-startup") {
    plan.outcome = CommandLinePlan::Outcome::StartupHandshake;
    return plan;
  }
  for (const auto& arg : args) {
    if (EqualsIgnoringAsciiCase(arg, L"-log")) {
      plan.logSwitch = true;
      break;
    }
  }
  // The count is checked before any name, so "-ForTest junk" is a count error.
  const size_t allowed = plan.logSwitch ? 2 : 1;
  if (args.size() > allowed) {
    plan.outcome = CommandLinePlan::Outcome::TooManyArguments;
    return plan;
  }
  for (const auto& arg : args) {
    if (EqualsIgnoringAsciiCase(arg, L"-log")) continue;
    bool known = false;
    for (const auto& option : kModeOptions) {
      if (EqualsIgnoringAsciiCase(arg, option.name)) {
        plan.steps.push_back({CommandLineStep::Kind::ModeOption, option.mode, arg});
        plan.mode = option.mode;
        known = true;
        break;
      }
    }
    if (!known) {
      plan.steps.push_back({CommandLineStep::Kind::UnknownArgument, RunMode::Normal, arg});
      plan.outcome = CommandLinePlan::Outcome::UnknownArgument;
      plan.mode = RunMode::Normal;
      return plan;
    }
  }
  return plan;
}

}  // namespace q760
