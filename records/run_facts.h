#pragma once

// What this run has learnt that its records report: set by the run as it
// learns it (on the window's thread or a stage's), read once by the exit
// point on whichever thread ends the run. In Test mode two workers learn at
// once, so a lock guards the facts. Text is UTF-8.

#include <mutex>
#include <optional>
#include <string>

namespace q760 {

struct RunFactsSnapshot {
  // The administrator check passed with an elevated token: only such a run
  // writes the status record and the result file.
  bool elevated = false;
  std::optional<std::string> carriedVersion;
  std::optional<std::string> moduleVersionBefore;
  std::optional<std::string> moduleVersionAfter;
  std::optional<std::string> imei;
  // After "Verify OK": whether the module's function came back as it was
  // before the reset; unknown until then.
  std::optional<bool> moduleFunctionBack;
  // The program's own folder lets users who are not administrators add
  // files or folders to it (trust/program_folder.h).
  bool startedFromWritableFolder = false;
};

class RunFacts {
 public:
  void SetElevated() {
    std::lock_guard<std::mutex> hold(lock_);
    facts_.elevated = true;
  }
  void SetStartedFromWritableFolder() {
    std::lock_guard<std::mutex> hold(lock_);
    facts_.startedFromWritableFolder = true;
  }
  void SetCarriedVersion(const std::string& version) {
    std::lock_guard<std::mutex> hold(lock_);
    facts_.carriedVersion = NonEmpty(version);
  }
  // The module's identity as read at start-up, or at verification after the
  // flash (`atVerification`). An empty text was not read.
  void SetModuleIdentity(const std::string& version, const std::string& imei, bool atVerification) {
    std::lock_guard<std::mutex> hold(lock_);
    (atVerification ? facts_.moduleVersionAfter : facts_.moduleVersionBefore) = NonEmpty(version);
    if (!imei.empty()) facts_.imei = imei;
  }
  void SetModuleFunctionBack(bool back) {
    std::lock_guard<std::mutex> hold(lock_);
    facts_.moduleFunctionBack = back;
  }
  RunFactsSnapshot Snapshot() const {
    std::lock_guard<std::mutex> hold(lock_);
    return facts_;
  }

 private:
  static std::optional<std::string> NonEmpty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
  }

  mutable std::mutex lock_;
  RunFactsSnapshot facts_;
};

}  // namespace q760
