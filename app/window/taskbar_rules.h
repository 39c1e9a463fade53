#pragma once

// What the taskbar button shows of the update, decided without windows.h:
// the run reports, the button follows. The button exists only once the
// shell said so; what the run reported before that is shown then, and shown
// again whenever the shell makes the button anew (a restarted shell).
//
//   the flash tool's percentages  normal, at the reported percentage
//   the run failed                error, at the last percentage (full when
//                                 there was none, so that the red shows)
//   the update verified           no progress
// Nothing else changes the button: until the first percentage it shows
// nothing, and after a failure or the verification nothing moves it again.

#include <vector>

namespace q760 {

enum class TaskbarState { None, Normal, Error };

struct TaskbarCall {
  enum class Kind { State, Value } kind;
  TaskbarState state;  // Kind::State
  int completed;       // Kind::Value, out of kTaskbarTotal
  bool operator==(const TaskbarCall& other) const {
    return kind == other.kind && (kind == Kind::State ? state == other.state : completed == other.completed);
  }
};

constexpr int kTaskbarTotal = 100;

class TaskbarProgressRule {
 public:
  // Each returns the calls to make on the button now (none before the
  // button exists).
  std::vector<TaskbarCall> ButtonCreated();
  std::vector<TaskbarCall> Progress(int percent);
  std::vector<TaskbarCall> Failed();
  std::vector<TaskbarCall> Verified();

 private:
  enum class Phase { Waiting, Running, Failed, Verified };
  std::vector<TaskbarCall> Show() const;

  Phase phase_ = Phase::Waiting;
  int percent_ = -1;  // none reported yet
  bool button_ = false;
};

}  // namespace q760
