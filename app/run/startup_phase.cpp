// The start-up phase, run while the window is created and still hidden:
// the gates (every failure ends the process before the user sees anything),
// the payload, the identities of module and carried firmware, and the
// compatibility rule. Test mode moves the module and firmware work onto two
// threads so the window shows at once.
#include <memory>

#include "app/run/exit_point.h"
#include "app/texts/text_ids.h"
#include "app/run/thread_start_record.h"
#include "app/run/update_flow.h"
#include "firmware/compatibility.h"
#include "firmware/fls_inspection.h"
#include "firmware/payload_extraction.h"
#include "flashing/driver_package.h"
#include "flashing/verify_rule.h"
#include "module/device_search.h"
#include "support/app_log.h"
#include "support/environment_checks.h"
#include "support/environment_rules.h"
#include "support/exit_route.h"
#include "support/run_mode.h"
#include "support/system_text.h"
#include "trust/program_folder.h"
#include "trust/token_reading.h"
#include "support/waits.h"

namespace q760 {
namespace {

// How often the init-check thread looks for the carried firmware's identity.
constexpr DWORD kFlsInfoPollMs = 10;

}  // namespace

void UpdateFlow::RequireElevatedAdministrator() {
  const TokenReading& token = ProcessToken();
  if (token.failure != nullptr) APPLOG("%s", token.failure);
  switch (token.kind) {
    case TokenKind::StandardUser:
      APPLOG("[error]Current user has no administrator privileges. exit=3");
      EndRun(ExitCode::NotAdministrator, ExitWay::Direct);
    case TokenKind::UnelevatedAdministrator:
      APPLOG("[error]Current user is an administrator, but this run is not elevated. exit=3");
      EndRun(ExitCode::NotAdministrator, ExitWay::Direct);
    case TokenKind::Elevated:
      break;
  }
  APPLOG("[ok]Current user has administrator rights.");
  run_.facts.SetElevated();
  // Whoever may add files where the program lies may put a library beside
  // it. The run goes on (it was started already), but says so, and so does
  // its result file: management software should start it from a folder
  // only administrators can write.
  std::wstring folder;
  if (JudgeProgramFolder(folder) == ProgramFolder::OthersMayAdd) {
    APPLOG("The program was started from %ws, a folder users who are not administrators may add files to.",
           folder.c_str());
    run_.facts.SetStartedFromWritableFolder();
  }
}

void UpdateFlow::RequireModule() {
  link_.GetDeviceHardID(run_.DeviceHardID);
  if (!run_.DeviceHardID.empty()) return;
  run_.ModuleInDownloadMode = FindModuleInDownloadMode();
  if (!run_.ModuleInDownloadMode) {
    APPLOG("No device connected.exit=4");
    EndRun(ExitCode::NoValidDevice, ExitWay::Direct);
  }
}

void UpdateFlow::RequireSupportedWindows() {
  run_.OsType = GetOsType();
  APPLOG("OS type = %d ,(win7==1,win8orlater == 2) !", run_.OsType);
  if (run_.OsType != kOsWindows8OrLater) {
    APPLOG("The Operator System does not support.exit=5");
    EndRun(ExitCode::UnsupportedOs, ExitWay::Direct);
  }
}

void UpdateFlow::EndOnPayloadFailure(const ExtractionOutcome& extraction) {
  switch (extraction.kind) {
    case ExtractionOutcome::Kind::FileFailed:
      APPLOG("Cannot write payload file %ws, error=%u, exit=8", extraction.path.c_str(),
             static_cast<unsigned>(extraction.error));
      break;
    case ExtractionOutcome::Kind::NoDriveLetterPath:
      APPLOG("Work folder %ws has no drive-letter path (%ws); no child is started from it, exit=8",
             run_.WorkFolder.c_str(), extraction.path.c_str());
      break;
    case ExtractionOutcome::Kind::PathTooLong:
      APPLOG("Work folder %ws is too long for its children's paths, exit=8", extraction.path.c_str());
      break;
    case ExtractionOutcome::Kind::FolderFailed:
    case ExtractionOutcome::Kind::Done:
      APPLOG("Create Directory fail, exit=8");
      break;
  }
  EndRun(ExitCode::WorkFolderFailed, ExitWay::Direct);
}

bool UpdateFlow::WritePayload() {
  port_->ShowStatus(IDS_STATUS_INITIALIZING);
  if (!BuildWorkFolderPath(run_.WorkFolder)) {
    port_->ShowStatus(IDS_STATUS_NO_BASE_FOLDER);
    return false;
  }

  const ExtractionOutcome extraction = ExtractPayload(run_.WorkFolder, run_.Is64BitWindows);
  if (extraction.kind != ExtractionOutcome::Kind::Done) EndOnPayloadFailure(extraction);
  // From here on the work folder is the path its children are handed.
  run_.WorkFolder = extraction.childFolder;
  run_.DownloadToolPath = extraction.downloadToolPath;
  run_.FlsFilePath = extraction.flsFilePath;
  return true;
}

UpdateFlow::StartupEnd UpdateFlow::RunStartupPhase() {
  APPLOG("....Application Begin....");

  // Administrators only, elevated (an unelevated administrator's start has
  // been handed to an elevated copy, or ended, by the start routine).
  RequireElevatedAdministrator();

  // The module must be there: under its maker's ID, or in download mode, as
  // an update cut off during the flash leaves it. A run by hand (Normal
  // mode) writes such a module again; a line or a service only when the
  // journal says this program left it there (or its log tells the operator
  // what it saw).
  RequireModule();
  if (run_.ModuleInDownloadMode) DecideOnModuleInDownloadMode();

  // Chooses the payload set.
  run_.Is64BitWindows = IsNativeWindows64();
  RequireSupportedWindows();

  if (run_.settings.startupGatesOnly) return StartupEnd::Stopped;

  // Without a base folder the phase stops here; the status line says why
  // and Cancel is the way out.
  if (!WritePayload()) return StartupEnd::Stopped;

  if (run_.ModuleInDownloadMode) return StartRecovery();

  // The messages posted here are handled once the window's creation is over.
  switch (ProcessRunMode()) {
    case RunMode::Test:
      StartTestModeThreads();
      return StartupEnd::WorkersStarted;
    case RunMode::Factory:
      InspectFls();
      port_->ShowFirmwareIdentity();
      CheckModuleForUpdate();
      PostDriverOrDownloadStage();
      return StartupEnd::StagePosted;
    case RunMode::Check:
      // The check runs without the window and never comes here; were it
      // to, it must start nothing.
      return StartupEnd::Stopped;
    case RunMode::Normal:
    case RunMode::PKNU:
    case RunMode::Service:
      break;
  }
  InspectFls();
  port_->ShowFirmwareIdentity();
  CheckModuleForUpdate();
  // (Factory, PKNU and Service have already ended with 7 when the version
  // is missing: nothing is newer than an unknown version.)
  if (!UpdateVerifiable(run_.flsInfo.FlsVersion)) {
    // A flash whose result can never be checked is not offered: the window
    // says why and stays, with Cancel the way out.
    APPLOG("The carried firmware's version could not be read; no update is offered");
    port_->ShowStatus(IDS_STATUS_NO_CARRIED_VERSION);
    return StartupEnd::Stopped;
  }
  return StartupEnd::AwaitingConfirmation;
}

UpdateFlow::StartupEnd UpdateFlow::StartRecovery() {
  // In download mode there is no channel to ask the module anything; the
  // carried firmware's identity is read on this thread in every mode.
  InspectFls();
  port_->ShowFirmwareIdentity();
  const RunMode mode = ProcessRunMode();
  const bool unattended = mode == RunMode::Test || mode == RunMode::Factory;
  if (!UpdateVerifiable(run_.flsInfo.FlsVersion)) {
    if (unattended) {
      APPLOG("The carried firmware's version could not be read; no update is started");
      APPLOG("No fls found, eixt=11");
      EndRun(ExitCode::NoFlsInfo, ExitWay::Direct);
    }
    APPLOG("The carried firmware's version could not be read; no update is offered");
    port_->ShowStatus(IDS_STATUS_NO_CARRIED_VERSION);
    return StartupEnd::Stopped;
  }
  if (unattended) {
    PostDriverOrDownloadStage();
    return StartupEnd::StagePosted;
  }
  return StartupEnd::AwaitingRecovery;
}

bool UpdateFlow::FindModuleInDownloadMode() {
  // The IDs come from the carried driver's own INF, so a package that serves
  // another flash-mode device needs no change here. It is read from the
  // program's resources: nothing is written before the gates are passed.
  const auto device = FindPresentDevice(CarriedFlashModeIds(IsNativeWindows64()));
  if (!device) return false;
  APPLOG("Module in download mode found, hardware ID: %ws", device->hardwareId.c_str());
  return true;
}

void UpdateFlow::InspectFls() {
  const InspectionOutcome outcome = q760::InspectFls(run_.WorkFolder);
  switch (outcome.kind) {
    case InspectionOutcome::Kind::ToolNotStarted:
      APPLOG("Create parse fls process failed, eixt=6");
      EndRun(ExitCode::FlsToolStartFailed, ExitWay::Direct);
    case InspectionOutcome::Kind::Read:
      run_.flsInfo = outcome.identity;
      run_.facts.SetCarriedVersion(Utf8FromWide(run_.flsInfo.FlsVersion));
      // Last: readers on other threads take the fields once they see it.
      run_.FlsInfoReady = true;
      break;
    case InspectionOutcome::Kind::NotRead:
      break;  // the fields stay as they are; the init-check's wait decides
  }
}

int UpdateFlow::GetDeviceInformation() {
  const int result = link_.GetDeviceInformation(run_.moduleInfo, run_.VerifyPhase);
  run_.facts.SetModuleIdentity(Utf8FromWide(run_.moduleInfo.FwVersion), Utf8FromWide(run_.moduleInfo.IMEI),
                               run_.VerifyPhase);
  port_->ShowModuleIdentity();
  return result;
}

bool UpdateFlow::CheckModuleForUpdate() {
  if (!link_.CheckConnection(run_.OsType)) {
    APPLOG("Check module connect fail (Can not open device),exit = 9");
    EndRun(ExitCode::DeviceOpenFailed, ExitWay::Direct);
  }
  ClearJournalEntry();
  link_.OpenFoundPort();
  GetDeviceInformation();
  if (!CheckModuleValid(run_.moduleInfo.ModuleID)) {
    APPLOG("Not valid device to be upgraded, eixt=4");
    EndRun(ExitCode::NoValidDevice, ExitWay::Direct);
  }
  const RunMode mode = ProcessRunMode();
  if ((mode == RunMode::Factory || mode == RunMode::PKNU || mode == RunMode::Service) &&
      !IsFWNewerThanInDevice(run_.moduleInfo.FwVersion, run_.flsInfo.FlsVersion)) {
    APPLOG("The fls is not newer than the fw in device! No need update,exit=7 .");
    StopAndDeleteService(kCompanionServiceName);
    EndRun(ExitCode::NoUpdateNeeded, ExitWay::CommonRoute);
  }
  return true;
}

void UpdateFlow::StartTestModeThreads() {
  // Test mode runs unattended: a thread that is not there would leave the
  // window in the progress view for ever, or end the run with a wrong cause.
  if (!StartRecordThread(ThreadInitCheck)) {
    EndForThreadStart("init-check", ::GetLastError(), ExitCode::DeviceOpenFailed, ExitWay::Direct);
  }
  if (!StartRecordThread(FlsInspectionThread)) {
    EndForThreadStart("FLS inspection", ::GetLastError(), ExitCode::FlsToolStartFailed, ExitWay::Direct);
  }
}

DWORD WINAPI UpdateFlow::ThreadInitCheck(LPVOID parameter) {
  std::unique_ptr<ThreadStartRecord> record(static_cast<ThreadStartRecord*>(parameter));
  UpdateFlow& flow = *record->flow;
  UpdateRun& run = flow.run_;

  if (!flow.link_.CheckConnection(run.OsType)) {
    record.reset();
    flow.port_->PostStatus(IDS_STATUS_CAN_NOT_OPEN_DEVICE);
    ::Sleep(kFailurePauseMs);
    APPLOG("Can not open device, eixt=9");
    EndRun(ExitCode::DeviceOpenFailed, ExitWay::Direct);
  }
  flow.ClearJournalEntry();
  flow.link_.OpenFoundPort();
  flow.GetDeviceInformation();

  // The FLS thread (or the window, when it shows the FLS fields) sets the
  // flag; brief sleeps keep this from spinning a core.
  const DWORD start = ::GetTickCount();
  while (!run.FlsInfoReady) {
    if (::GetTickCount() - start > kFlsInfoWaitMs) {
      flow.port_->PostStatus(IDS_STATUS_NO_FLS_FILE);
      record.reset();
      APPLOG("No fls found, eixt=11");
      EndRun(ExitCode::NoFlsInfo, ExitWay::Direct);
    }
    ::Sleep(kFlsInfoPollMs);
  }

  if (!CheckModuleValid(run.moduleInfo.ModuleID)) {
    flow.port_->PostStatus(IDS_STATUS_NOT_VALID_DEVICE);
    ::Sleep(kFailurePauseMs);
    record.reset();
    APPLOG("Not valid device to be upgraded!, eixt=4");
    EndRun(ExitCode::NoValidDevice, ExitWay::Direct);
  }
  // Unattended: a flash whose result could never be checked is not started.
  if (!UpdateVerifiable(run.flsInfo.FlsVersion)) {
    flow.port_->PostStatus(IDS_STATUS_NO_FLS_FILE);
    record.reset();
    APPLOG("The carried firmware's version could not be read; no update is started");
    APPLOG("No fls found, eixt=11");
    EndRun(ExitCode::NoFlsInfo, ExitWay::Direct);
  }
  // Test mode flashes the carried firmware whatever the module runs.
  flow.PostDriverOrDownloadStage();
  return 0;
}

DWORD WINAPI UpdateFlow::FlsInspectionThread(LPVOID parameter) {
  std::unique_ptr<ThreadStartRecord> record(static_cast<ThreadStartRecord*>(parameter));
  record->flow->InspectFls();
  record->flow->port_->ShowFirmwareIdentity();
  return 2;
}

}  // namespace q760
