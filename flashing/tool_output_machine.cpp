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

constexpr size_t LongestPhrase() {
  size_t longest = 0;
  for (std::string_view phrase : kPhrases) longest = std::max(longest, phrase.size());
  return longest;
}

constexpr int kBarCap = 99;  // progress by reads never claims completion

bool HasErrorWord(std::string_view chunk) {
  return chunk.find("Error") != std::string_view::npos || chunk.find("error") != std::string_view::npos;
}

}  // namespace

ToolOutputText::ToolOutputText(ToolOutputText&& other) noexcept
    : blocks_(std::move(other.blocks_)), size_(other.size_) {
  other.blocks_.clear();
  other.size_ = 0;
}

ToolOutputText& ToolOutputText::operator=(ToolOutputText&& other) noexcept {
  if (this != &other) {
    blocks_ = std::move(other.blocks_);
    size_ = other.size_;
    other.blocks_.clear();
    other.size_ = 0;
  }
  return *this;
}

void ToolOutputText::Append(std::string_view text) {
  size_ += text.size();
  while (!text.empty()) {
    if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
      // Each block as large as all before it, between the two bounds: few
      // blocks for a long output, little unused room for a short one.
      const size_t held = size_ - text.size();
      blocks_.emplace_back();
      blocks_.back().reserve(std::clamp(held, kFirstBlockBytes, kLargestBlockBytes));
    }
    std::string& block = blocks_.back();
    const size_t take = std::min(text.size(), block.capacity() - block.size());
    block.append(text.data(), take);
    text.remove_prefix(take);
  }
}

std::string ToolOutputText::Copy(size_t from, size_t count) const {
  std::string copy;
  if (from >= size_) return copy;
  count = std::min(count, size_ - from);
  copy.reserve(count);
  for (const std::string& block : blocks_) {
    if (count == 0) break;
    if (from >= block.size()) {
      from -= block.size();
      continue;
    }
    const size_t take = std::min(count, block.size() - from);
    copy.append(block, from, take);
    count -= take;
    from = 0;
  }
  return copy;
}

const char* ToolStatusName(ToolStatus status) {
  switch (status) {
    case ToolStatus::CreatePipe: return "CreatePipe";
    case ToolStatus::ProcessStart: return "ProcessStart";
    case ToolStatus::RestartingModule: return "RestartingModule";
    case ToolStatus::RestartModuleFail: return "RestartModuleFail";
    case ToolStatus::RestartModuleSuccess: return "RestartModuleSuccess";
    case ToolStatus::Synchronized: return "Synchronized";
    case ToolStatus::Downloading: return "Downloading";
    case ToolStatus::DownloadSuccess: return "DownloadSuccess";
    case ToolStatus::DownloadFinished: return "DownloadFinished";
    case ToolStatus::VerifyDevice: return "VerifyDevice";
    case ToolStatus::RestartTimeout: return "RestartTimeout";
    case ToolStatus::SendDataFail: return "SendDataFail";
    case ToolStatus::DownloadFail: return "DownloadFail";
  }
  return "?";
}

void ToolOutputMachine::Feed(std::string_view chunk) {
  // Zero bytes are not text; everything around them is kept.
  std::string text;
  text.reserve(chunk.size());
  for (char c : chunk) {
    if (c != '\0') text.push_back(c);
  }
  output_.Append(text);
  if (outcome_ != DownloadOutcome::Running) return;  // kept for the log only
  NoteNewOutput(text);

  StepProgress();
  if (RunStageSteps()) return;
  RunFailureSteps(text);
}

void ToolOutputMachine::NoteNewOutput(std::string_view text) {
  // A phrase can only newly appear where it overlaps the new bytes, so only
  // they and the few bytes before them are searched: the whole output is
  // never scanned again.
  const std::string window = tail_ + std::string(text);
  for (size_t i = 0; i < kPhraseCount; ++i) {
    if (seen_[i]) continue;
    const std::string_view phrase = kPhrases[i];
    const size_t before = std::min(tail_.size(), phrase.size() - 1);
    seen_[i] = window.find(phrase, tail_.size() - before) != std::string::npos;
  }
  const size_t keep = LongestPhrase() - 1;
  tail_ = window.size() > keep ? window.substr(window.size() - keep) : window;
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
    events_.Status(ToolStatus::RestartingModule);
    if (!events_.ResetModule()) {
      events_.Log("Restart module fail!");
      events_.Status(ToolStatus::RestartModuleFail);
      Fail(DownloadFailure::ResetFailed);
      return true;
    }
    events_.Status(ToolStatus::RestartModuleSuccess);
    events_.Log("Restart module success! Wait device synchronized!");
  }
  if (stage_ == DownloadStage::AwaitingSync && Seen(kSynchronized)) {
    stage_ = DownloadStage::AwaitingDownload;
    events_.Log("Device synchronized...");
    events_.Status(ToolStatus::Synchronized);
  }
  if (stage_ == DownloadStage::AwaitingDownload && Seen(kFirstFile)) {
    stage_ = DownloadStage::Downloading;
    events_.Status(ToolStatus::Downloading);
    events_.Log("Downloading...");
  }
  if (stage_ == DownloadStage::Downloading && Seen(kSuccess)) {
    stage_ = DownloadStage::Succeeded;
    events_.Status(ToolStatus::DownloadSuccess);
    AnimateTo(90);
    events_.Log("Download Success!");
  }
  if ((stage_ == DownloadStage::Downloading || stage_ == DownloadStage::Succeeded) && Seen(kTotalTime)) {
    events_.Status(ToolStatus::DownloadFinished);
    events_.Log("Download Finished Successfully!");
    AnimateTo(100);
    progressCount_ = 0;
    events_.Status(ToolStatus::VerifyDevice);
    outcome_ = DownloadOutcome::Completed;
    return true;
  }
  return false;
}

void ToolOutputMachine::RunFailureSteps(std::string_view chunk) {
  if (Seen(kUsbBootTimeout)) {
    events_.Status(ToolStatus::RestartTimeout);
    progressCount_ = 0;
    events_.Log("Download fail,Restart module timeout!");
    Fail(DownloadFailure::UsbBootTimeout);
  } else if (Seen(kRxTimeout)) {
    events_.Status(ToolStatus::SendDataFail);
    progressCount_ = 0;
    events_.Log("Download fail,Send data fail!");
    Fail(DownloadFailure::SendDataFailed);
  } else if (HasErrorWord(chunk)) {
    events_.Status(ToolStatus::DownloadFail);
    progressCount_ = 0;
    events_.Log("Download fail, Error happened during updating process!");
    Fail(DownloadFailure::ErrorInChunk);
  }
}

void ToolOutputMachine::EndOfOutput() {
  if (outcome_ != DownloadOutcome::Running) return;
  events_.Status(ToolStatus::DownloadFail);
  events_.Log("Download fail, DownloadTool ended without a result!");
  Fail(DownloadFailure::ToolEnded);
}

void ToolOutputMachine::GiveUp() {
  if (outcome_ != DownloadOutcome::Running) return;
  events_.Status(ToolStatus::DownloadFail);
  events_.Log("Download fail, DownloadTool stopped answering!");
  Fail(DownloadFailure::ToolSilent);
}

void ToolOutputMachine::GiveUpRunTooLong() {
  if (outcome_ != DownloadOutcome::Running) return;
  events_.Status(ToolStatus::DownloadFail);
  events_.Log("Download fail, DownloadTool ran too long without an outcome!");
  Fail(DownloadFailure::ToolTooLong);
}

void ToolOutputMachine::Fail(DownloadFailure failure) {
  outcome_ = DownloadOutcome::Failed;
  failure_ = failure;
}

void SplitForLogRecords(const ToolOutputText& text, size_t maxBytes,
                        const std::function<void(std::string_view)>& piece) {
  if (maxBytes == 0) maxBytes = 1;
  size_t at = 0;
  while (text.Size() - at > maxBytes) {
    const std::string window = text.Copy(at, maxBytes);
    size_t cut = window.rfind('\n', maxBytes - 1);
    cut = cut == std::string::npos ? maxBytes : cut + 1;
    piece(std::string_view(window).substr(0, cut));
    at += cut;
  }
  piece(text.Copy(at));
}

}  // namespace q760
