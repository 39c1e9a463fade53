#pragma once

#include <windows.h>

#include "trust/instance_rules.h"

namespace q760 {

// The run lock: one per machine, all sessions, taken by every elevated (or
// LocalSystem) start before it ends a process, moves a folder or writes
// anything, and held until the process ends.
//
// It is a mutex in a private object namespace whose boundary holds the
// Administrators SID: only a token with Administrators enabled may make or
// open the namespace, and the namespace's own DACL lets nobody but SYSTEM
// and Administrators in. A standard user, or an administrator's unelevated
// process, can neither hold the lock first nor make it look held. A copy
// holds it when it owns the mutex, not when the mutex merely exists, so a
// process that only opened it proves nothing.
//
// The namespace functions are looked up at run time: Wine 8 has no
// CreatePrivateNamespaceW. Without them the lock is the mutex
// "Global\Q760_FWUpdateTool" made with kRunLockSddl; it counts only when its
// owner reads back as Administrators or SYSTEM (a mutex of that name made
// first by anyone else leaves the run without a lock, NotTaken).
constexpr const wchar_t* kRunLockNamespace = L"Q760_FWUpdateTool";
constexpr const wchar_t* kRunLockMutexInNamespace = L"Q760_FWUpdateTool\\RunLock";
constexpr const wchar_t* kRunLockStandInName = L"Global\\Q760_FWUpdateTool";
// The namespace's, the lock's and its stand-in's descriptor: owned by
// Administrators, full access for SYSTEM and Administrators only.
constexpr const wchar_t* kRunLockSddl = L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";

struct RunLockResult {
  RunLockState state = RunLockState::NotTaken;
  bool privateNamespace = false;  // the namespace's lock, not the stand-in
  const char* why = nullptr;      // NotTaken: which step failed
  DWORD error = ERROR_SUCCESS;    // NotTaken: the system's code, when it gave one
};

// Takes the run lock on this (the start routine's) thread. Called once;
// the lock is never given back before the process ends.
RunLockResult TakeRunLock();

}  // namespace q760
