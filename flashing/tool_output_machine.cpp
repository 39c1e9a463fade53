#include "flashing/tool_output_machine.h"

#include <algorithm>

namespace q760 {
namespace {

// Indexed by ToolOutputMachine::Phrase.
constexpr std::string_view kPhrases[] = {
    "Please reboot your phone device",
    "Device synchronized",
    "Downloading files (1)",
    "Success",
    "Total time was",
    "USB Boot Timeout",
    "Rx timeout while booting",
};

constexpr int kBarCap = 99;  // progress by reads never claims completion

bool HasErrorWord(std::string_view chunk) {
  return chunk.find("Error") != std::string_view::npos || chunk.find("error") != std::string_view::npos;
}

}  // namespace

void ToolOutputMachine::Feed(std::string_view chunk) {
  // Zero bytes are not text; everything around them is kept.
  std::string text;
  text.reserve(chunk.size());
  for (char c : chunk) {
    if (c != '\0') text.push_back(c);
  }
  const size_t oldSize = output_.size();
  output_ += text;
  if (outcome_ != DownloadOutcome::Running) return;  // kept for the log only
  NoteNewOutput(oldSize);

  StepProgress();
  if (RunStageSteps()) return;
  RunFailureSteps(text);
}

void ToolOutputMachine::NoteNewOutput(size_t oldSize) {
  // A phrase can only newly appear where it overlaps the new bytes, so only
  // that tail is searched: the whole output is never scanned again.
  for (size_t i = 0; i < kPhraseCount; ++i) {
    if (seen_[i]) continue;
    const std::string_view phrase = kPhrases[i];
    const size_t from = oldSize >= phrase.size() - 1 ? oldSize - (phrase.size() - 1) : 0;
    seen_[i] = output_.find(phrase, from) != std::string::npos;
  }
}

void ToolOutputMachine::StepProgress() {
  ++progressCount_;
  barPosition_ = std::min(progressCount_, kBarCap);
  events_.Progress(barPosition_);
}

void ToolOutputMachine::AnimateTo(int limit) {
  const int from = barPosition_;
  if (from > limit) return;  // a bar already beyond the limit stays
  progressCount_ += limit - from + 1;
  barPosition_ = limit;
  events_.Animate(from, limit);
}

bool ToolOutputMachine::RunStageSteps() {
  if (stage_ == DownloadStage::AwaitingResetRequest && Seen(kRebootRequest)) {
    stage_ = DownloadStage::AwaitingSync;
    events_.Status(L"Restarting moudel...");
    if (!events_.ResetModule()) {
      events_.Log("Restart module fail!");
      events_.Status(L"Restart module fail");
      Fail(DownloadFailure::ResetFailed);
      return true;
    }
    events_.Status(L"Restart module success!");
    events_.Log("Restart module success! Wait device synchronized!");
  }
  if (stage_ == DownloadStage::AwaitingSync && Seen(kSynchronized)) {
    stage_ = DownloadStage::AwaitingDownload;
    events_.Log("Device synchronized...");
    events_.Status(L"Synchronization success");
  }
  if (stage_ == DownloadStage::AwaitingDownload && Seen(kFirstFile)) {
    stage_ = DownloadStage::Downloading;
    events_.Status(L"Downloading...");
    events_.Log("Downloading...");
  }
  if (stage_ == DownloadStage::Downloading && Seen(kSuccess)) {
    stage_ = DownloadStage::Succeeded;
    events_.Status(L"Download Success!");
    AnimateTo(90);
    events_.Log("Download Success!");
  }
  if ((stage_ == DownloadStage::Downloading || stage_ == DownloadStage::Succeeded) && Seen(kTotalTime)) {
    events_.Status(L"Download Finished Successfully!");
    events_.Log("Download Finished Successfully!");
    AnimateTo(100);
    progressCount_ = 0;
    events_.Status(L"Verify Device...");
    outcome_ = DownloadOutcome::Completed;
    return true;
  }
  return false;
}

void ToolOutputMachine::RunFailureSteps(std::string_view chunk) {
  if (Seen(kUsbBootTimeout)) {
    events_.Status(L"Download fail,Restart module timeout");
    progressCount_ = 0;
    events_.Log("Download fail,Restart module timeout!");
    Fail(DownloadFailure::UsbBootTimeout);
  } else if (Seen(kRxTimeout)) {
    events_.Status(L"Download fail,Send data fail");
    progressCount_ = 0;
    events_.Log("Download fail,Send data fail!");
    Fail(DownloadFailure::SendDataFailed);
  } else if (HasErrorWord(chunk)) {
    events_.Status(L"Download Fail!");
    progressCount_ = 0;
    events_.Log("Download fail, Error happened during updating process!");
    Fail(DownloadFailure::ErrorInChunk);
  }
}

void ToolOutputMachine::EndOfOutput() {
  if (outcome_ != DownloadOutcome::Running) return;
  events_.Status(L"Download Fail!");
  events_.Log("Download fail, DownloadTool ended without a result!");
  Fail(DownloadFailure::ToolEnded);
}

void ToolOutputMachine::GiveUp() {
  if (outcome_ != DownloadOutcome::Running) return;
  events_.Status(L"Download Fail!");
  events_.Log("Download fail, DownloadTool stopped answering!");
  Fail(DownloadFailure::ToolSilent);
}

void ToolOutputMachine::Fail(DownloadFailure failure) {
  outcome_ = DownloadOutcome::Failed;
  failure_ = failure;
}

std::vector<std::string_view> SplitForLogRecords(std::string_view text, size_t maxBytes) {
  std::vector<std::string_view> pieces;
  if (maxBytes == 0) maxBytes = 1;
  while (text.size() > maxBytes) {
    size_t cut = text.rfind('\n', maxBytes - 1);
    cut = cut == std::string_view::npos ? maxBytes : cut + 1;
    pieces.push_back(text.substr(0, cut));
    text.remove_prefix(cut);
  }
  pieces.push_back(text);
  return pieces;
}

}  // namespace q760
