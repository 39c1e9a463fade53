#pragma once

namespace q760 {

// Draws the stack protector's guard from the system's random generator.
// Called once, from the executable's TLS callback, after the library search
// path is fixed and before any function of the program or of the C runtime
// that checks the guard has been entered (a function entered before the
// guard changes would find it changed on its return).
void SeedStackGuard();

}  // namespace q760
