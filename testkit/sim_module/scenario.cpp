#include "scenario.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace simmod {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Scenario::Setting(const std::string& name, const std::string& fallback) const {
  auto it = settings.find(name);
  return it == settings.end() ? fallback : it->second;
}

long Scenario::SettingNumber(const std::string& name, long fallback) const {
  auto it = settings.find(name);
  return it == settings.end() ? fallback : std::strtol(it->second.c_str(), nullptr, 10);
}

bool Scenario::SettingFlag(const std::string& name, bool fallback) const {
  auto it = settings.find(name);
  if (it == settings.end()) return fallback;
  return it->second == "on" || it->second == "yes" || it->second == "1";
}

const Rule* Scenario::RuleFor(const std::string& command, int occurrence) const {
  const Rule* last = nullptr;
  int seen = 0;
  for (const Rule& rule : rules) {
    if (rule.command != Upper(command)) continue;
    last = &rule;
    if (++seen == occurrence) return last;
  }
  return last;
}

bool DecodeQuoted(const std::string& quoted, std::string& out) {
  out.clear();
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return false;
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    char c = quoted[i];
    if (c == '"') return false;  // an unescaped quote inside
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i + 1 >= quoted.size()) return false;
    switch (quoted[i]) {
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '0': out += '\0'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'x': {
        if (i + 3 > quoted.size() - 1) return false;
        const std::string hex = quoted.substr(i + 1, 2);
        if (!std::isxdigit(static_cast<unsigned char>(hex[0])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[1])))
          return false;
        out += static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

namespace {

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

bool ParseAction(const std::string& word, const std::string& rest, Action& action, std::string& why) {
  if (word == "send") {
    action.kind = Action::Send;
    if (!DecodeQuoted(rest, action.bytes)) return why = "send needs one double-quoted text", false;
  } else if (word == "fill") {  // fill COUNT "TEXT": TEXT repeated up to COUNT bytes
    std::istringstream in(rest);
    long count = 0;
    std::string text;
    in >> count >> std::ws;
    std::getline(in, text);
    std::string unit;
    if (count <= 0 || !DecodeQuoted(Trim(text), unit) || unit.empty())
      return why = "fill needs a count and a non-empty quoted text", false;
    action.kind = Action::Send;
    while (static_cast<long>(action.bytes.size()) < count) action.bytes += unit;
    action.bytes.resize(static_cast<size_t>(count));
  } else if (word == "pause" || word == "delay") {
    action.kind = Action::Pause;
    action.count = std::strtol(rest.c_str(), nullptr, 10);
    if (action.count < 0) return why = "negative pause", false;
  } else if (word == "garbage") {
    action.kind = Action::Garbage;
    action.count = std::strtol(rest.c_str(), nullptr, 10);
    if (action.count <= 0) return why = "garbage needs a byte count", false;
  } else if (word == "default") {
    action.kind = Action::Default;
  } else if (word == "error") {
    action.kind = Action::Error;
  } else if (word == "reset") {
    action.kind = Action::Reset;
  } else if (word == "silent") {
    return true;  // an explicit "nothing"; the caller adds no action
  } else {
    return why = "unknown action '" + word + "'", false;
  }
  return true;
}

}  // namespace

bool ParseScenario(const std::string& text, Scenario& out, std::string& error) {
  out = Scenario{};
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  Rule* current = nullptr;
  while (std::getline(lines, line)) {
    ++number;
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find_first_of(" \t");
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : Trim(line.substr(space));
    std::string why;
    if (word == "set") {
      const size_t gap = rest.find_first_of(" \t");
      if (rest.empty() || gap == std::string::npos) why = "set needs a name and a value";
      else out.settings[rest.substr(0, gap)] = Trim(rest.substr(gap));
      current = nullptr;
    } else if (word == "command") {
      if (rest.empty()) why = "command needs the command text";
      out.rules.push_back(Rule{Upper(rest), {}});
      current = &out.rules.back();
    } else if (current == nullptr) {
      why = "action outside a command block";
    } else {
      Action action;
      if (ParseAction(word, rest, action, why) && word != "silent") current->actions.push_back(action);
    }
    if (!why.empty()) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
  }
  return true;
}

}  // namespace simmod
