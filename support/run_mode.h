#pragma once

namespace q760 {

// Chosen once from the command line before the window exists; read-only after.
// Here, below the application, because the exit route acts on it too.
// Check reads and reports only: it never shows the window, installs a
// driver, starts the flash tool or changes the module's state.
enum class RunMode { Normal, Test, Factory, PKNU, Service, Check };

// The process-wide run mode. Written once by the start routine before any
// worker thread exists, so readers on other threads need no lock.
inline RunMode& ProcessRunMode() {
  static RunMode mode = RunMode::Normal;
  return mode;
}

// Set by the start routine of an administrator's unelevated copy once it
// has started the program again through the elevation prompt: from then on
// this copy only waits and hands on the elevated copy's exit code. Whatever
// reports a run's outcome (records, events) leaves this copy out, so that
// one update is reported once, by the copy that did it.
inline bool& ProcessHandedOverToElevatedCopy() {
  static bool handedOver = false;
  return handedOver;
}

}  // namespace q760
