// The -Check run: whether the carried firmware applies to this machine's
// module, for management software planning a rollout. It takes the same
// gates and reads the same identities as every start, with query commands
// only, and then reports: 7, 22, 23, or the start-up's failure codes. It
// never shows the window or a box, installs no driver, starts no flash tool,
// sends nothing that changes the module's state and leaves the journal as it
// is. It ends no process and deletes or remakes no key; its work folder is
// one of its own (a random name), and goes at its end, whatever the outcome.
#include "app/run/exit_point.h"
#include "app/run/update_flow.h"
#include "firmware/compatibility.h"
#include "firmware/container_digest.h"
#include "firmware/fls_inspection.h"
#include "firmware/payload_extraction.h"
#include "flashing/verify_rule.h"
#include "records/journal_store.h"
#include "support/app_log.h"
#include "support/environment_checks.h"
#include "support/environment_rules.h"
#include "support/housekeeping.h"
#include "support/run_mode.h"
#include "support/system_text.h"

namespace q760 {
namespace {

// The run shows nothing: it has no window.
class SilentRunPort : public RunPort {
 public:
  void ShowStatus(TextId) override {}
  void ShowFilledStatus(const std::wstring&) override {}
  void PostStatus(TextId) override {}
  void ShowModuleIdentity() override {}
  void ShowFirmwareIdentity() override {}
  void ShowVerifyNoDevice() override {}
  void ShowUpToDate() override {}
  void ShowDownloadView() override {}
  void SetProgress(int) override {}
  void ShowUpdateFailed() override {}
  void LimitOutput(size_t) override {}
  size_t OutputLength() override { return 0; }
  void AppendOutput(const std::wstring&, size_t) override {}
  void ReplaceOutput(const std::wstring&) override {}
  void PostNextStage(NextStage) override {}
  void AllowLeaving(bool) override {}
};

void RemoveCheckWorkFolder(const std::wstring& workFolder) {
  std::wstring folder = workFolder;
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  if (!folder.empty()) DeleteDirectory(folder);
}

}  // namespace

void UpdateFlow::RunCheck() {
  // Never destroyed, like the flow: the process ends from inside the run.
  AttachPort(*new SilentRunPort());
  APPLOG("....Application Begin....");

  // The start routine has ended an administrator's unelevated start (3):
  // nobody is there to answer a prompt.
  RequireElevatedAdministrator();
  RequireModule();
  run_.Is64BitWindows = IsNativeWindows64();
  RequireSupportedWindows();

  // Read only: a record or journal key that another party could write is
  // logged and left as it is, and its entry counts as none.
  const JournalRead journal = ReadJournal(ForeignKey::Leave);
  if (!journal.distrusted.empty()) APPLOG("%s", journal.distrusted.c_str());

  // The carried firmware's identity comes from the container tool, as at
  // every start: one source of truth for the carried version. The work
  // folder has served once it is read, and goes before any exit line, so
  // that line stays the log's last.
  if (!BuildCheckWorkFolderPath(run_.WorkFolder)) {
    APPLOG("No temporary folder for the work folder, exit=8");
    EndRun(ExitCode::WorkFolderFailed, ExitWay::Direct);
  }
  const ExtractionOutcome extraction = ExtractPayload(run_.WorkFolder, run_.Is64BitWindows);
  if (extraction.kind != ExtractionOutcome::Kind::Done) {
    RemoveCheckWorkFolder(run_.WorkFolder);
    EndOnPayloadFailure(extraction);
  }
  // From here on the work folder is the path its children are handed.
  run_.WorkFolder = extraction.childFolder;
  const InspectionOutcome inspection = q760::InspectFls(run_.WorkFolder);
  RemoveCheckWorkFolder(run_.WorkFolder);
  if (inspection.kind == InspectionOutcome::Kind::ToolNotStarted) {
    APPLOG("Create parse fls process failed, eixt=6");
    EndRun(ExitCode::FlsToolStartFailed, ExitWay::Direct);
  }
  if (inspection.kind == InspectionOutcome::Kind::Read) {
    run_.flsInfo = inspection.identity;
    run_.facts.SetCarriedVersion(Utf8FromWide(run_.flsInfo.FlsVersion));
  }
  // Nothing is newer than an unknown version: an unread carried version
  // would report every module as up to date (7), which it may not be.
  if (!UpdateVerifiable(run_.flsInfo.FlsVersion)) {
    APPLOG("The carried firmware's version could not be read; nothing can be compared");
    APPLOG("No fls found, eixt=11");
    EndRun(ExitCode::NoFlsInfo, ExitWay::Direct);
  }

  if (run_.ModuleInDownloadMode) {
    // What an unattended run (Factory) would do with it; the journal is
    // read, never changed.
    const JournalRead& read = journal;
    if (read.kind == JournalRead::Kind::Failed) {
      APPLOG("The journal could not be read, error=%ld; it counts as empty", static_cast<long>(read.error));
    } else if (read.kind == JournalRead::Kind::Unreadable) {
      APPLOG("The journal holds no whole entry; it counts as empty");
    }
    const std::optional<JournalEntry>& entry = read.entry;
    const std::wstring carriedSha256 = CarriedContainerSha256();
    switch (DecideRecovery(RunMode::Factory, entry, carriedSha256)) {
      case RecoveryDecision::Flash:
        APPLOG("Interrupted update in the journal (%ws): an unattended run writes the carried firmware again",
               DescribeJournalEntry(*entry).c_str());
        APPLOG("Interrupted update in the journal can be finished by an unattended run,exit=23 .");
        EndRun(ExitCode::InterruptedUpdate, ExitWay::Direct);
      case RecoveryDecision::NoEntry:
        APPLOG("A module in download mode was seen; it is flashed again only in Normal mode, run by hand.");
        break;
      case RecoveryDecision::OtherContainer:
        APPLOG("The journal's interrupted update wrote another firmware (%ws, container SHA-256 %ws) than this "
               "program carries (container SHA-256 %ws); it is finished by the package that started it, or in "
               "Normal mode, run by hand.",
               entry->carriedVersion.c_str(), entry->containerSha256.c_str(), carriedSha256.c_str());
        break;
      case RecoveryDecision::BudgetSpent:
        APPLOG("The interrupted update in the journal (%ws) was tried %u times: the budget is spent; a person "
               "should run the program by hand in Normal mode.",
               DescribeJournalEntry(*entry).c_str(), entry->attempt);
        break;
    }
    APPLOG("No device connected.exit=4");
    EndRun(ExitCode::NoValidDevice, ExitWay::Direct);
  }

  // Query commands only: the probe, model, version, IMEI.
  if (!link_.CheckConnection(run_.OsType)) {
    APPLOG("Check module connect fail (Can not open device),exit = 9");
    EndRun(ExitCode::DeviceOpenFailed, ExitWay::Direct);
  }
  link_.OpenFoundPort();
  GetDeviceInformation();
  if (!CheckModuleValid(run_.moduleInfo.ModuleID)) {
    APPLOG("Not valid device to be upgraded, eixt=4");
    EndRun(ExitCode::NoValidDevice, ExitWay::Direct);
  }
  if (!IsFWNewerThanInDevice(run_.moduleInfo.FwVersion, run_.flsInfo.FlsVersion)) {
    APPLOG("The fls is not newer than the fw in device! No need update,exit=7 .");
    EndRun(ExitCode::NoUpdateNeeded, ExitWay::Direct);
  }
  APPLOG("The fls is newer than the fw in device! Update available,exit=22 .");
  EndRun(ExitCode::UpdateAvailable, ExitWay::Direct);
}

}  // namespace q760
