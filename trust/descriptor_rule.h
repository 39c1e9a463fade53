#pragma once

#include <windows.h>

namespace q760 {

// Whether an object found in place (a folder, a registry key) is the
// program's own by its security descriptor: owned by SYSTEM or
// Administrators, and a DACL that grants nobody else any of `changeRights`
// (deny entries and entries for what is made inside only do not count; an
// entry of a kind not judged here counts as granting). nullptr when it is;
// otherwise why not, in the words the log lines use: "cannot be read", "is
// owned by another account", "lets others write into it".
const char* WhyOthersMayChange(PSECURITY_DESCRIPTOR descriptor, ACCESS_MASK changeRights);

}  // namespace q760
