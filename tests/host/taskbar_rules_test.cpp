#include "app/window/taskbar_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace q760 {
namespace {

// Each step as a word, the calls it gives as text: "normal", "error",
// "none" for a state, a number for a value.
std::string Calls(const std::vector<TaskbarCall>& calls) {
  std::string text;
  for (const TaskbarCall& call : calls) {
    if (!text.empty()) text += ' ';
    if (call.kind == TaskbarCall::Kind::Value) {
      text += std::to_string(call.completed);
    } else {
      text += call.state == TaskbarState::Normal ? "normal" : call.state == TaskbarState::Error ? "error" : "none";
    }
  }
  return text;
}

std::vector<std::string> Play(const std::vector<std::string>& steps) {
  TaskbarProgressRule rule;
  std::vector<std::string> out;
  for (const std::string& step : steps) {
    if (step == "button") {
      out.push_back(Calls(rule.ButtonCreated()));
    } else if (step == "failed") {
      out.push_back(Calls(rule.Failed()));
    } else if (step == "verified") {
      out.push_back(Calls(rule.Verified()));
    } else {
      out.push_back(Calls(rule.Progress(std::stoi(step))));
    }
  }
  return out;
}

TEST(TaskbarRules, TheButtonFollowsWhatTheRunReported) {
  struct Case {
    const char* what;
    std::vector<std::string> steps;
    std::vector<std::string> calls;  // one entry per step
  };
  const Case cases[] = {
      {"a whole update", {"button", "0", "5", "5", "100", "verified"}, {"", "normal 0", "5", "", "100", "none"}},
      {"a failure mid-way keeps the last value", {"button", "40", "failed", "50", "verified"},
       {"", "normal 40", "error 40", "", ""}},
      {"a failure before any percentage shows a full red bar", {"button", "failed"}, {"", "error 100"}},
      {"nothing before the button; the state so far once it comes", {"10", "20", "button", "30"},
       {"", "", "normal 20", "30"}},
      {"a failure before the button", {"10", "failed", "button"}, {"", "", "error 10"}},
      {"a restarted shell's new button gets the state again", {"button", "60", "button"}, {"", "normal 60", "normal 60"}},
      {"a fresh button after the verification shows nothing", {"button", "100", "verified", "button"},
       {"", "normal 100", "none", ""}},
      {"verified without a button: nothing", {"100", "verified", "button"}, {"", "", ""}},
      {"percentages out of range are held to 0..100", {"button", "-5", "250"}, {"", "normal 0", "100"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Play(c.steps), c.calls) << c.what;
}

}  // namespace
}  // namespace q760
