// Fuzzes the flash tool's output machine: the input is the tool's output,
// cut into reads at every 0xFF byte; a leading 0x01 makes the module reset
// fail. The machine must agree with a plain model that rescans all output on
// every read, whatever the reads look like.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "flashing/tool_output_machine.h"
#include "tests/fuzz/fuzz_wide.h"

namespace {

struct Recorder : q760::ToolOutputEvents {
  bool resetResult = true;
  std::vector<std::string> events;
  bool ResetModule() override {
    events.push_back("reset");
    return resetResult;
  }
  void Status(q760::ToolStatus status) override {
    events.push_back(std::string("status:") + q760::ToolStatusName(status));
  }
  void Log(const char* message) override { events.push_back(std::string("log:") + message); }
  void Progress(int position) override {
    FUZZ_CHECK(position >= 1 && position <= 99);
    events.push_back("progress:" + std::to_string(position));
  }
  void Animate(int from, int to) override {
    FUZZ_CHECK(from <= to && to <= 100);
    events.push_back("animate:" + std::to_string(from) + "-" + std::to_string(to));
  }
};

// The stage machine as plainly as it can be written: every test on the whole
// output so far, every read.
struct Model {
  Recorder& out;
  std::string all;
  int stage = 0, count = 0, bar = 0;
  bool done = false;

  bool Has(const char* phrase) const { return all.find(phrase) != std::string::npos; }
  void Animate(int limit) {
    if (bar > limit) return;
    out.events.push_back("animate:" + std::to_string(bar) + "-" + std::to_string(limit));
    count += limit - bar + 1;
    bar = limit;
  }
  void Feed(std::string chunk) {
    std::string text;
    for (char c : chunk) {
      if (c != '\0') text.push_back(c);
    }
    all += text;
    if (done) return;
    ++count;
    bar = count >= 100 ? 99 : count;
    out.Progress(bar);
    if (stage == 0 && Has("Please reboot your phone device")) {
      stage = 1;
      out.Status(q760::ToolStatus::RestartingModule);
      if (!out.ResetModule()) {
        out.Log("Restart module fail!");
        out.Status(q760::ToolStatus::RestartModuleFail);
        done = true;
        return;
      }
      out.Status(q760::ToolStatus::RestartModuleSuccess);
      out.Log("Restart module success! Wait device synchronized!");
    }
    if (stage == 1 && Has("Device synchronized")) {
      stage = 2;
      out.Log("Device synchronized...");
      out.Status(q760::ToolStatus::Synchronized);
    }
    if (stage == 2 && Has("Downloading files (1)")) {
      stage = 3;
      out.Status(q760::ToolStatus::Downloading);
      out.Log("Downloading...");
    }
    if (stage == 3 && Has("Success")) {
      stage = 4;
      out.Status(q760::ToolStatus::DownloadSuccess);
      Animate(90);
      out.Log("Download Success!");
    }
    if ((stage == 3 || stage == 4) && Has("Total time was")) {
      out.Status(q760::ToolStatus::DownloadFinished);
      out.Log("Download Finished Successfully!");
      Animate(100);
      out.Status(q760::ToolStatus::VerifyDevice);
      done = true;
      return;
    }
    if (Has("USB Boot Timeout")) {
      out.Status(q760::ToolStatus::RestartTimeout);
      out.Log("Download fail,Restart module timeout!");
      done = true;
    } else if (Has("Rx timeout while booting")) {
      out.Status(q760::ToolStatus::SendDataFail);
      out.Log("Download fail,Send data fail!");
      done = true;
    } else if (text.find("Error") != std::string::npos || text.find("error") != std::string::npos) {
      out.Status(q760::ToolStatus::DownloadFail);
      out.Log("Download fail, Error happened during updating process!");
      done = true;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool resetFails = !input.empty() && input.front() == '\x01';
  if (resetFails) input.remove_prefix(1);

  std::vector<std::string_view> chunks;
  for (size_t cut; (cut = input.find('\xFF')) != std::string_view::npos; input.remove_prefix(cut + 1)) {
    chunks.push_back(input.substr(0, cut));
  }
  chunks.push_back(input);

  Recorder real, expected;
  real.resetResult = expected.resetResult = !resetFails;
  q760::ToolOutputMachine machine(real);
  Model model{expected};
  for (std::string_view chunk : chunks) {
    machine.Feed(chunk);
    model.Feed(std::string(chunk));
  }
  FUZZ_CHECK(real.events == expected.events);
  FUZZ_CHECK(machine.AllOutput().ToString() == model.all);
  FUZZ_CHECK((machine.Outcome() != q760::DownloadOutcome::Running) == model.done);

  machine.EndOfOutput();
  FUZZ_CHECK(machine.Outcome() != q760::DownloadOutcome::Running);
  if (machine.Outcome() == q760::DownloadOutcome::Completed) FUZZ_CHECK(machine.BarPosition() == 100);
  std::string joined;
  q760::SplitForLogRecords(machine.AllOutput(), 64, [&](std::string_view piece) {
    FUZZ_CHECK(piece.size() <= 64);
    joined += piece;
  });
  FUZZ_CHECK(joined == model.all);
  return 0;
}
