#pragma once

#include <windows.h>

#include <string>

#include "support/handles.h"

namespace q760 {

// The descriptor of the keys the run keeps its records in (the status
// record's key and the journal's below it): owner Administrators, set here
// rather than left to the token (a policy can make the user the owner of
// what an administrator makes, and an owner may always rewrite the DACL);
// a protected DACL with full control for SYSTEM and Administrators and read
// for Users (detection rules run as anyone), inherited by subkeys.
extern const wchar_t kProtectedKeySddl[];

// Whether a key found in place may be trusted, by its descriptor: owned by
// SYSTEM or Administrators, and nobody else may write into it, delete it or
// change its descriptor. nullptr when it may; otherwise why not.
const char* WhyKeyIsForeign(PSECURITY_DESCRIPTOR descriptor);

// What becomes of a key found in place that fails the judgement.
enum class ForeignKey {
  Remake,  // deleted with everything below it and made again
  Leave,   // left as it is (a run that changes nothing: -Check)
};

struct ProtectedKey {
  UniqueRegistryKey key;
  LONG error = ERROR_SUCCESS;  // the system's code when `key` is empty
  // The key found there was another party's (why, as WhyKeyIsForeign says
  // or "cannot be read"), and whatever it held counts as never written.
  // Remake: it was deleted with everything below it, and made again when
  // `key` is set. Leave: it was left as it is, `key` is empty.
  const char* remadeBecause = nullptr;
  bool left = false;  // Leave, and the key was another party's
};

// Opens `path` below HKEY_LOCAL_MACHINE in the 64-bit view (a 32-bit program
// under WoW64 too) with `access`. A key found there is judged through the
// handle that is then used; one that fails is deleted and made again, or
// left as it is (`foreign`). An
// absent key is made with kProtectedKeySddl when `create`, else the result
// is empty with ERROR_FILE_NOT_FOUND. A key the run keeps (found or made)
// gets the descriptor set again, so an administrator's tool that changed it
// is undone. `foreign` says what becomes of one that fails.
ProtectedKey OpenProtectedKey(const std::wstring& path, REGSAM access, bool create,
                              ForeignKey foreign = ForeignKey::Remake);

}  // namespace q760
