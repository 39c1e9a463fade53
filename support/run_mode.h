#pragma once

namespace q760 {

// Chosen once from the command line before the window exists; read-only after.
// Here, below the application, because the exit route acts on it too.
enum class RunMode { Normal, Test, Factory, PKNU, Service };

// The process-wide run mode. Written once by the start routine before any
// worker thread exists, so readers on other threads need no lock.
inline RunMode& ProcessRunMode() {
  static RunMode mode = RunMode::Normal;
  return mode;
}

}  // namespace q760
