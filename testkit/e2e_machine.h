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

// The module whose device nodes follow its mode, as the hardware's do: in
// normal mode the maker's node and the "PC UI" port on COM12 are present;
// from a reset until a flash tool has flashed it (or it comes back by
// itself), the whole module is gone and only the flash-mode device
// (FlashModeNode) is there. The nodes change when the module's own mode file
// does, so no test waits a fixed time for them. The module and the watcher
// run until the test program ends, so several runs of the program in one
// prefix meet one module. Call once per test program.
SimModule& AttachModuleFollowingItsMode(const std::string& scenario);

// The module as an interrupted update leaves it: in download mode, present
// only as the flash-mode device, the simulated module started with
// "start-mode download" and `scenario`; from there on as above. Call once per
// test program.
SimModule& AttachModuleInDownloadMode(const std::string& scenario);

// Switches the AC adapter of the run's own power-supply folder (a test run
// through ctest with Q760_FAKE_AC) online or off. False without that folder.
bool PlugAdapter(bool online);

// Wine starts its debugger for a crashing program whatever the error mode
// says, and the crashed program stays until the debugger lets it go. Windows
// with the product's error mode simply ends it. This points the prefix's
// crash debugger at nothing, so a crash here ends the program as there.
void NoCrashDebugger();

}  // namespace q760::testkit
