#pragma once

namespace q760 {

// What taking the run lock (trust/run_lock.h) found.
enum class RunLockState {
  Taken,          // this run holds it now
  HeldByAnother,  // another process holds it: only an elevated one can
  NotTaken,       // it could not be had (a fault, or on a system without
                  // private namespaces a stand-in of that name made first by
                  // a party that is not Administrators or SYSTEM)
  NotTried,       // an unelevated run, which can neither make nor open it
};

// What the start found of the named mutex "CFlashOneKeyMFCApp", which every
// release makes and which earlier releases alone hold.
enum class NamedMutexState {
  Created,                // new: nobody had made it
  OwnedByAdministrators,  // there already, owned by Administrators or SYSTEM
  OwnedByOther,           // there already, owned by anyone else: a squatter
  NotOpened,              // there already, and its DACL lets this run not open it
  Failed,                 // not made for another reason
};

enum class StartRole { First, Second };

// Who is second. Neither the program's name nor who runs which file
// decides: only what no less privileged process can take or fake.
//  - An elevated (or LocalSystem) start is second when the run lock is held
//    by another, or when the named mutex is owned by Administrators or
//    SYSTEM (an earlier release holds only that one, and only an elevated
//    process can own it so). A mutex of that name owned by anyone else is a
//    squatter and is ignored.
//  - An unelevated start takes no lock. The "-startup" handshake is second
//    whenever the named mutex is there, whoever owns it (it changes nothing
//    either way); any other unelevated start goes on to its elevated copy,
//    which decides for itself, or to its end with 3.
StartRole DecideStartRole(bool elevated, bool startupHandshake, RunLockState lock, NamedMutexState mutex);

// The one log line about the named mutex once the log exists (a printf
// format with one %ws for the mutex's name) for a start that goes on;
// nullptr when there is nothing to say (the mutex was simply made).
const char* NamedMutexLine(bool elevated, NamedMutexState mutex);

}  // namespace q760
