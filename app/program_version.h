#pragma once

// The program's version, as its window caption, its version resource
// (resources/app.rc) and its records show it.
#define Q760_PROGRAM_VERSION "1.0.0.11"

namespace q760 {

constexpr const char* kProgramVersion = Q760_PROGRAM_VERSION;

}  // namespace q760
