#pragma once

// The download run: the flash tool started with its output in a pipe, the
// output fed to the stage machine, which resets the module, moves the
// progress and decides the outcome. The run reports what it shows through
// its own small view and returns its outcome; it starts no thread, ends no
// process and knows no window.

#include <windows.h>

#include <string>

#include "firmware/payload_check.h"
#include "flashing/tool_output_machine.h"
#include "flashing/tool_process.h"

namespace q760 {

// What the run shows while it goes on, and what the stage machine asks of
// its owner (ToolOutputEvents: reset, status, log, progress).
class DownloadView : public ToolOutputEvents {
 public:
  // The tool has started; its output follows.
  virtual void OutputStarts() = 0;
  // Everything the tool prints, kept by the run until it returns; the view
  // reads what is new from here.
  virtual void Watch(const ToolOutputText& allOutput) = 0;
  // After each read from the pipe.
  virtual void Gathered() = 0;
  // The tool paused, or its output is over: whatever was gathered is shown.
  virtual void ShowPending() = 0;
};

struct DownloadResult {
  enum class Kind {
    Completed,       // the tool reported a finished download (it still runs)
    PipeFailed,      // the pipe could not be made; `error` says why
    ToolNotStarted,  // the tool could not be started; `error` says why
    Failed,          // the download failed; `output` holds everything the tool printed
  };
  Kind kind = Kind::Failed;
  DWORD error = 0;
  ToolOutputText output;
  int progressCount = 0;
};

class DownloadRun {
 public:
  // Runs `toolPath` with `commandLine` and follows its output until the
  // outcome is known, the tool ends, it prints nothing for `silenceLimitMs`,
  // or it has run for `runLimitMs` in all (noticed at its next output, so
  // a tool that writes now and then is given up at most `silenceLimitMs`
  // later). A completed download returns with the tool still
  // running, so that the verification can start first; EndTool follows.
  // `windows64` is the run's own answer, which chose the set written beside
  // the tool: the tool's files are checked against that set's resources.
  DownloadResult Run(const std::wstring& toolPath, const std::wstring& commandLine, DWORD silenceLimitMs,
                     DWORD runLimitMs, bool windows64, DownloadView& view);
  // Ends the tool if it still runs, and any other copy of it. Its own exit
  // code is never read. The tool's files are no longer held after it.
  void EndTool();

 private:
  ToolProcess tool_;
  // The tool, its library and the container, as written, held from the
  // check right before the start until the tool has been ended.
  HeldPayload payload_;
};

}  // namespace q760
