#include "trust/instance_rules.h"

namespace q760 {

StartRole DecideStartRole(bool elevated, bool startupHandshake, RunLockState lock, NamedMutexState mutex) {
  const bool mutexThere = mutex == NamedMutexState::OwnedByAdministrators || mutex == NamedMutexState::OwnedByOther ||
                          mutex == NamedMutexState::NotOpened;
  if (!elevated) return startupHandshake && mutexThere ? StartRole::Second : StartRole::First;
  if (lock == RunLockState::HeldByAnother) return StartRole::Second;
  if (mutex == NamedMutexState::OwnedByAdministrators) return StartRole::Second;
  return StartRole::First;
}

const char* NamedMutexLine(bool elevated, NamedMutexState mutex) {
  switch (mutex) {
    case NamedMutexState::Created:
      return nullptr;
    case NamedMutexState::OwnedByAdministrators:
      // An elevated run ends as the second copy: it writes no log.
      return elevated ? nullptr
                      : "Mutex %ws exists, owned by Administrators or SYSTEM; this run is not elevated and takes no "
                        "run lock: going on.";
    case NamedMutexState::OwnedByOther:
      return elevated ? "Mutex %ws exists but is owned by neither Administrators nor SYSTEM: not a running copy, going "
                        "on."
                      : "Mutex %ws exists but is owned by neither Administrators nor SYSTEM; this run is not elevated "
                        "and takes no run lock: going on.";
    case NamedMutexState::NotOpened:
      return elevated ? "Mutex %ws exists and may not be opened: not a running copy, going on."
                      : "Mutex %ws exists and may not be opened; this run is not elevated and takes no run lock: "
                        "going on.";
    case NamedMutexState::Failed:
      return "Mutex %ws could not be made: going on.";
  }
  return nullptr;
}

}  // namespace q760
