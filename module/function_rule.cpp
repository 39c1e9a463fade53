#include "module/function_rule.h"

#include <vector>

namespace q760 {
namespace {

constexpr char kLevelMarker[] = "+CFUN:";
constexpr char kSimMarker[] = "+CPIN:";
// A log line stays one short line whatever the module sends.
constexpr size_t kAnswerForLogMax = 80;

template <size_t N>
std::string WithZero(const char (&text)[N]) {
  return std::string(text, N);
}

std::vector<std::string> Lines(const std::string& reply) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : reply) {
    if (c == '\r' || c == '\n' || c == '\0') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
      continue;
    }
    line += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string Trimmed(std::string line) {
  const size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  line.erase(0, first);
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

// The module repeats each command before its answer (echo on): that line
// is no answer.
bool IsEcho(const std::string& line) {
  return line.size() >= 2 && (line[0] == 'A' || line[0] == 'a') && (line[1] == 'T' || line[1] == 't');
}

}  // namespace

std::string SerialFunctionLevelCommand() { return WithZero("AT+CFUN?\r\n"); }
std::string SerialSimStateCommand() { return WithZero("AT+CPIN?\r\n"); }
std::string MbimFunctionLevelCommand() { return WithZero("AT+CFUN?"); }
std::string MbimSimStateCommand() { return WithZero("AT+CPIN?"); }

std::optional<int> FunctionLevelIn(const std::string& reply) {
  for (const std::string& raw : Lines(reply)) {
    const std::string line = Trimmed(raw);
    if (line.compare(0, sizeof kLevelMarker - 1, kLevelMarker) != 0) continue;
    size_t at = sizeof kLevelMarker - 1;
    while (at < line.size() && line[at] == ' ') ++at;
    int level = 0;
    size_t digits = 0;
    // The levels are small numbers; a longer run of digits is no level.
    while (at < line.size() && line[at] >= '0' && line[at] <= '9' && digits < 4) {
      level = level * 10 + (line[at] - '0');
      ++at;
      ++digits;
    }
    if (digits == 0 || digits == 4) return std::nullopt;
    if (at < line.size() && line[at] != ',' && line[at] != ' ') return std::nullopt;
    return level;
  }
  return std::nullopt;
}

bool SimSeenIn(const std::string& reply) {
  for (const std::string& raw : Lines(reply)) {
    const std::string line = Trimmed(raw);
    if (line.compare(0, sizeof kSimMarker - 1, kSimMarker) == 0) return true;
  }
  return false;
}

ModuleFunction FunctionFrom(const FunctionReplies& replies) {
  ModuleFunction function;
  function.level = FunctionLevelIn(replies.level);
  function.simSeen = SimSeenIn(replies.sim);
  return function;
}

bool LevelCompared(const ModuleFunction& before) { return before.level == 1; }
bool SimCompared(const ModuleFunction& before) { return before.simSeen; }

FunctionReturn CompareFunction(const ModuleFunction& before, const ModuleFunction& after) {
  const bool level = LevelCompared(before);
  const bool sim = SimCompared(before);
  if (!level && !sim) return FunctionReturn::NothingToCompare;
  if (level && after.level != 1) return FunctionReturn::NotYet;
  if (sim && !after.simSeen) return FunctionReturn::NotYet;
  return FunctionReturn::Back;
}

std::string AnswerForLog(const std::string& reply, const std::string& marker) {
  const std::vector<std::string> lines = Lines(reply);
  std::string answer;
  for (const std::string& raw : lines) {
    const std::string line = Trimmed(raw);
    if (!marker.empty() && line.compare(0, marker.size(), marker) == 0) {
      answer = line;
      break;
    }
  }
  if (answer.empty()) {
    for (const std::string& raw : lines) {
      const std::string line = Trimmed(raw);
      if (line.find("ERROR") != std::string::npos) {
        answer = line;
        break;
      }
    }
  }
  if (answer.empty()) {
    for (const std::string& raw : lines) {
      const std::string line = Trimmed(raw);
      if (line.empty() || IsEcho(line)) continue;
      if (!answer.empty()) answer += ' ';
      answer += line;
    }
  }
  if (answer.empty()) return "no answer";
  if (answer.size() > kAnswerForLogMax) answer.resize(kAnswerForLogMax);
  return answer;
}

}  // namespace q760
