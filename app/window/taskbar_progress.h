#pragma once

#include <windows.h>

#include "app/window/taskbar_rules.h"

namespace q760 {

// The update's progress on the window's taskbar button (ITaskbarList3, made
// through COM for each change and let go again; no library of the shell is
// linked). The shell says with its registered message "TaskbarButtonCreated"
// that the button exists; only then, and only on the window's thread, is the
// taskbar called. The program runs elevated, so that one message of the
// (unelevated) shell is let through to the window. The caption stays as it
// is: the button shows the progress, the caption does not.
class TaskbarProgress {
 public:
  // The window is made: the shell's message is let through to it.
  void Attach(HWND dialog);
  bool IsButtonCreatedMessage(UINT message) const { return message != 0 && message == buttonCreated_; }

  // The shell made the button (again): what the run reported so far is
  // shown on it.
  void OnButtonCreated();
  // What the run reported: the progress bar's position as the flash tool's
  // percentage, the run failed, the update verified.
  void OnPercent(int percent);
  void OnFailed();
  void OnVerified();

 private:
  void Apply(const std::vector<TaskbarCall>& calls);

  HWND dialog_ = nullptr;
  UINT buttonCreated_ = 0;
  TaskbarProgressRule rule_;
};

}  // namespace q760
