#pragma once

namespace q760::testkit {

// Makes the prefix look like a notebook with the module attached, as far as
// the start-up checks that exist need it.
void AttachSimpleModule();

}  // namespace q760::testkit
