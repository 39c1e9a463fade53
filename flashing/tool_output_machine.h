#pragma once

// Follows the flash tool through its console output. Fed chunk by chunk as
// the pipe delivers them; tells its owner what to do through ToolOutputEvents
// (reset the module, status texts, log lines, progress) and ends in an
// outcome. No I/O, no clock, no window: the owner does all of that.

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace q760 {

// What the status line says: the owner picks the words (and the language).
enum class ToolStatus {
  CreatePipe,            // "Create Download Pipe ..."
  ProcessStart,          // "Download Process start..."
  RestartingModule,      // "Restarting moudel..."
  RestartModuleFail,     // "Restart module fail"
  RestartModuleSuccess,  // "Restart module success!"
  Synchronized,          // "Synchronization success"
  Downloading,           // "Downloading..."
  DownloadSuccess,       // "Download Success!"
  DownloadFinished,      // "Download Finished Successfully!"
  VerifyDevice,          // "Verify Device..."
  RestartTimeout,        // "Download fail,Restart module timeout"
  SendDataFail,          // "Download fail,Send data fail"
  DownloadFail,          // "Download Fail!"
};
// The enumerator's name ("RestartingModule"), for tests and traces.
const char* ToolStatusName(ToolStatus status);

// What the machine asks of its owner, in the order the owner must do it.
class ToolOutputEvents {
 public:
  virtual ~ToolOutputEvents() = default;
  // Restarts the module into download mode; true when the command went out.
  virtual bool ResetModule() = 0;
  // The status line's new text.
  virtual void Status(ToolStatus status) = 0;
  // One log record.
  virtual void Log(const char* message) = 0;
  // The bar at `position` and the status line "Downloading...<position>%".
  virtual void Progress(int position) = 0;
  // The same for every position from `from` to `to`, 50 ms apart.
  virtual void Animate(int from, int to) = 0;
};

// Everything the tool printed, held once. It grows in blocks that never
// move, so taking in more never copies what is held: a string that doubles
// its buffer holds up to twice the output for good and, while it moves to a
// larger buffer, three times it for a moment. A failed run logs all of it.
class ToolOutputText {
 public:
  ToolOutputText() = default;
  ToolOutputText(ToolOutputText&& other) noexcept;
  ToolOutputText& operator=(ToolOutputText&& other) noexcept;
  ToolOutputText(const ToolOutputText&) = delete;
  ToolOutputText& operator=(const ToolOutputText&) = delete;

  void Append(std::string_view text);
  size_t Size() const { return size_; }
  // The bytes from `from` on, at most `count` of them; empty past the end.
  std::string Copy(size_t from, size_t count = std::string::npos) const;
  std::string ToString() const { return Copy(0); }

  // A block never holds more than this; the first ones are smaller, so a
  // short output does not hold a megabyte.
  static constexpr size_t kFirstBlockBytes = 64 * 1024;
  static constexpr size_t kLargestBlockBytes = 1024 * 1024;

 private:
  std::vector<std::string> blocks_;  // each filled up to the capacity it was made with
  size_t size_ = 0;
};

enum class DownloadOutcome {
  Running,
  Completed,  // the tool reported a finished download: verification follows
  Failed,     // the download failed: the tool is ended, exit 17 follows
};

enum class DownloadFailure {
  None,
  ResetFailed,     // the module could not be told to restart
  UsbBootTimeout,  // the module never showed up in download mode
  SendDataFailed,  // "Rx timeout while booting"
  ErrorInChunk,    // "Error" or "error" in one read
  ToolEnded,       // the tool ended (or its pipe broke) without any of the above
  ToolSilent,      // the tool printed nothing for longer than its owner waits
  ToolTooLong,     // the tool kept running past its owner's limit without an outcome
};

// Stage of the download as the tool's output shows it.
enum class DownloadStage {
  AwaitingResetRequest = 0,
  AwaitingSync = 1,
  AwaitingDownload = 2,
  Downloading = 3,
  Succeeded = 4,
};

class ToolOutputMachine {
 public:
  explicit ToolOutputMachine(ToolOutputEvents& events) : events_(events) {}

  // One read from the pipe. Once the outcome is known it is only kept.
  void Feed(std::string_view chunk);
  // The tool has ended and everything it wrote has been fed. A download that
  // is still running then fails (ToolEnded).
  void EndOfOutput();
  // The owner gave up waiting for output: fails a running download.
  void GiveUp();
  // The tool has run past its owner's limit in all: fails a running download.
  void GiveUpRunTooLong();

  DownloadOutcome Outcome() const { return outcome_; }
  DownloadFailure Failure() const { return failure_; }
  DownloadStage Stage() const { return stage_; }
  int ProgressCount() const { return progressCount_; }
  int BarPosition() const { return barPosition_; }
  // Everything the tool printed, in order (zero bytes left out).
  const ToolOutputText& AllOutput() const { return output_; }
  // The same, handed over; the machine is done with it.
  ToolOutputText TakeAllOutput() { return std::move(output_); }

 private:
  enum Phrase : size_t {
    kRebootRequest,
    kSynchronized,
    kFirstFile,
    kSuccess,
    kTotalTime,
    kUsbBootTimeout,
    kRxTimeout,
    kPhraseCount
  };

  void NoteNewOutput(std::string_view text);
  void StepProgress();
  void AnimateTo(int limit);
  bool RunStageSteps();
  void RunFailureSteps(std::string_view chunk);
  void Fail(DownloadFailure failure);
  bool Seen(Phrase phrase) const { return seen_[phrase]; }

  ToolOutputEvents& events_;
  ToolOutputText output_;
  // The last bytes before the newest read, as many as a phrase that ends in
  // that read can begin before it.
  std::string tail_;
  std::array<bool, kPhraseCount> seen_{};
  DownloadStage stage_ = DownloadStage::AwaitingResetRequest;
  DownloadOutcome outcome_ = DownloadOutcome::Running;
  DownloadFailure failure_ = DownloadFailure::None;
  int progressCount_ = 0;
  int barPosition_ = 0;
};

// Cuts `text` into pieces of at most `maxBytes` (> 0) for log records that
// cannot hold it whole, and hands each to `piece` in order; each cut falls
// after the last line end inside the piece when there is one. Nothing is
// dropped: the pieces joined give `text`. Only one piece is copied out at a
// time.
void SplitForLogRecords(const ToolOutputText& text, size_t maxBytes,
                        const std::function<void(std::string_view)>& piece);

}  // namespace q760
