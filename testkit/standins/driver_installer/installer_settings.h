#pragma once

// Shared between the stand-in driver package installer ("dpinst.exe") and
// the tests that script it. The script lives in the registry of the test's
// prefix under kScriptKey (HKEY_CURRENT_USER), read on every start; the
// stand-in writes what it was asked and what it did into kJournalPath, one
// line per event:
//
//   start install|remove|late args=[<parameters>] folder=[<working folder>] errormode=<n>
//   installed oemN.inf          the INF of the working folder copied into the INF folder
//   late registration requested folder=[<working folder>]
//   removed oemN.inf            the copy of the named INF deleted from the INF folder
//   nothing to remove for [<path>]
//   no inf in [<folder>]
//   hangs pid=<its own> child=<a copy it started that hangs too>
//
// Script values (all DWORD, all optional):
//   InstallExit   exit code of an installation (default 256; 1223 is the
//                 user's refusal)
//   RemoveExit    exit code of a removal (default 0)
//   InstallMode   kInstallNow (default), kInstallLate: the copy appears
//                 LateMs after the installer has ended (made by the test's
//                 testkit::LateDriverRegistration: a process the installer
//                 left running would end with its job), kInstallNever
//   LateMs        default 3000
//   InstallHangs  1: an installation does what InstallMode says, then never
//                 ends (as one waiting at its end for a box nobody answers),
//                 and neither does a copy of it that it starts
//   RemoveHangs   1: the same for a removal
//
// "Cannot be started" is not scripted here: a test puts a file that is not a
// program in the installer's place.

namespace driverinstaller {

inline constexpr wchar_t kScriptKey[] = L"Software\\Q760Test\\DriverInstaller";
inline constexpr wchar_t kJournalPath[] = L"C:\\driver_installer_journal.txt";

inline constexpr wchar_t kInstallExit[] = L"InstallExit";
inline constexpr wchar_t kRemoveExit[] = L"RemoveExit";
inline constexpr wchar_t kInstallMode[] = L"InstallMode";
inline constexpr wchar_t kLateMs[] = L"LateMs";
inline constexpr wchar_t kInstallHangs[] = L"InstallHangs";
inline constexpr wchar_t kRemoveHangs[] = L"RemoveHangs";

enum InstallMode : unsigned long {
  kInstallNow = 0,
  kInstallLate = 1,
  kInstallNever = 2,
};

inline constexpr unsigned long kDefaultInstallExit = 256;
inline constexpr unsigned long kDefaultRemoveExit = 0;
inline constexpr unsigned long kDefaultLateMs = 3000;

}  // namespace driverinstaller
