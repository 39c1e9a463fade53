#pragma once

// The simulated module's scenario: what it answers to which AT command.
// Native Linux code, part of the test stand-ins only. The file format is
// described in docs/SIM_MODULE.md.

#include <map>
#include <string>
#include <vector>

namespace simmod {

struct Action {
  enum Kind {
    Send,     // bytes
    Pause,    // milliseconds
    Default,  // the built-in answer to this command
    Error,    // "\r\nERROR\r\n"
    Reset,    // enter download mode now
    Garbage,  // `count` pseudo-random bytes
  };
  Kind kind = Send;
  std::string bytes;
  long count = 0;
};

struct Rule {
  std::string command;  // upper case, compared with the received command in upper case
  std::vector<Action> actions;
};

struct Scenario {
  std::map<std::string, std::string> settings;  // "set NAME VALUE"
  // In file order; several rules for one command answer its 1st, 2nd, ...
  // occurrence, and the last of them every later one.
  std::vector<Rule> rules;

  std::string Setting(const std::string& name, const std::string& fallback) const;
  long SettingNumber(const std::string& name, long fallback) const;
  bool SettingFlag(const std::string& name, bool fallback) const;

  // The rule for the `occurrence`-th (from 1) reception of `command`, or
  // nullptr when the scenario says nothing about the command.
  const Rule* RuleFor(const std::string& command, int occurrence) const;
};

// Parses scenario text. On a malformed line returns false and describes it.
bool ParseScenario(const std::string& text, Scenario& out, std::string& error);

// Decodes a double-quoted text with \r \n \t \0 \\ \" \xNN escapes. The
// input starts at the opening quote; returns false when it is malformed.
bool DecodeQuoted(const std::string& quoted, std::string& out);

std::string Upper(std::string text);

}  // namespace simmod
