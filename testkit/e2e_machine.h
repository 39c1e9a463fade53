#pragma once

#include <string>

#include "testkit/sim_module_control.h"

namespace q760::testkit {

// Makes the prefix look like a notebook with the module attached: the
// maker's device node, the module's "PC UI" AT port on COM12 and the
// simulated module answering there with its built-in answers.
void AttachSimpleModule();

// The same with a scenario of the test's own (docs/SIM_MODULE.md). The
// module runs until the test program ends; the returned object shows what it
// heard. Call once per test program.
SimModule& AttachModule(const std::string& scenario);

// The module as an interrupted update leaves it: in download mode, present
// only as the flash-mode device (FlashModeNode), the simulated module started
// with "start-mode download" and `scenario`. When the module leaves download
// mode (a flash tool flashed it), its normal nodes (the maker's ID, the "PC
// UI" port on COM12) replace the flash-mode one, as the USB device comes back
// under its normal ID; the swap follows the module's own mode change, so no
// test waits a fixed time for it. Call once per test program.
SimModule& AttachModuleInDownloadMode(const std::string& scenario);

// Wine starts its debugger for a crashing program whatever the error mode
// says, and the crashed program stays until the debugger lets it go. Windows
// with the product's error mode simply ends it. This points the prefix's
// crash debugger at nothing, so a crash here ends the program as there.
void NoCrashDebugger();

}  // namespace q760::testkit
