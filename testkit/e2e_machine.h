#pragma once

namespace q760::testkit {

// Makes the prefix look like a notebook with the module attached, as far as
// the start-up checks that exist need it.
void AttachSimpleModule();

// Wine starts its debugger for a crashing program whatever the error mode
// says, and the crashed program stays until the debugger lets it go. Windows
// with the product's error mode simply ends it. This points the prefix's
// crash debugger at nothing, so a crash here ends the program as there.
void NoCrashDebugger();

}  // namespace q760::testkit
