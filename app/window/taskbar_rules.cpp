/*
 * A small state machine that turns run events into the calls the button needs now. Phase and
 * percentage are recorded even while no button exists, and Show rebuilds the whole picture from
 * them later. Failed and Verified are end phases, so whichever arrives first wins.
 */
#include "app/window/taskbar_rules.h"

#include <algorithm>

namespace q760 {

std::vector<TaskbarCall> TaskbarProgressRule::Show() const {
  if (!button_) return {};
  switch (phase_) {
    case Phase::Waiting:
      return {};
    case Phase::Running:
      return {{TaskbarCall::Kind::State, TaskbarState::Normal, 0}, {TaskbarCall::Kind::Value, {}, percent_}};
    case Phase::Failed:
      // A failure at 0 also fills the bar: 0 or -1 gives 100, while 37 stays 37.
      return {{TaskbarCall::Kind::State, TaskbarState::Error, 0},
              {TaskbarCall::Kind::Value, {}, percent_ > 0 ? percent_ : kTaskbarTotal}};
    case Phase::Verified:
      return {{TaskbarCall::Kind::State, TaskbarState::None, 0}};
  }
  return {};
}

std::vector<TaskbarCall> TaskbarProgressRule::ButtonCreated() {
  button_ = true;
  // A fresh button shows nothing: only what differs from that is sent.
  if (phase_ == Phase::Verified) return {};
  return Show();
}

std::vector<TaskbarCall> TaskbarProgressRule::Progress(int percent) {
  if (phase_ == Phase::Failed || phase_ == Phase::Verified) return {};
  percent = std::clamp(percent, 0, kTaskbarTotal);
  const bool starting = phase_ == Phase::Waiting;
  // Compared after clamping, so 120 followed by 100 sends nothing the second time. The first
  // report passes regardless, because the state must go out with it.
  if (!starting && percent == percent_) return {};
  phase_ = Phase::Running;
  percent_ = percent;
  if (!button_) return {};
  if (starting) return Show();
  return {{TaskbarCall::Kind::Value, {}, percent_}};
}

std::vector<TaskbarCall> TaskbarProgressRule::Failed() {
  if (phase_ == Phase::Failed || phase_ == Phase::Verified) return {};
  phase_ = Phase::Failed;
  return Show();
}

std::vector<TaskbarCall> TaskbarProgressRule::Verified() {
  if (phase_ == Phase::Failed || phase_ == Phase::Verified) return {};
  phase_ = Phase::Verified;
  return Show();
}

}  // namespace q760
