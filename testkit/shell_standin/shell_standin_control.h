#pragma once

#include <string>
#include <vector>

#include "testkit/shell_standin/shell_standin_settings.h"

namespace q760::testkit {

// Test-side control of the stand-in accessibility property service and
// taskbar list: registration under the real class IDs in this prefix, and
// what the program asked of them.
class ShellStandin {
 public:
  struct Call {
    std::string call;       // name, prop, acc_other, taskbar_init, taskbar_state, ...
    std::string window;     // a control ID, "window" or "-"
    std::string thread;     // "ui", "other" or "-"
    std::string arguments;  // the rest of the line
  };

  // Registers the DLL for both classes (HKLM\Software\Classes\CLSID, both
  // registry views) and empties the journal.
  static bool Register();
  static void ClearJournal();
  static std::vector<Call> Journal();
  // The calls, each as "<call> <window> <thread> <arguments>", whose line
  // starts with `prefix` ("taskbar_", "name", "prop 1000").
  static std::vector<std::string> Lines(const std::string& prefix);
};

}  // namespace q760::testkit
