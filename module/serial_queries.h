#pragma once

// The identity questions asked over the serial AT port: the exact bytes of
// each command and how a raw reply becomes text. Portable.

#include <string>

namespace q760 {

// Each command goes out with its terminating zero byte.
std::string SerialModelCommand();    // "AT+GMM\r\n" + NUL, 9 bytes
std::string SerialImeiCommand();     // "AT+CGSN?\r\n" + NUL, 11 bytes
// The version command in its 14-byte block, zero after the text: the T290
// asks for "AT+gtpkgver\r\n", every other model for "ATi8?\r\n".
std::string SerialVersionCommand(const std::wstring& moduleId);

// The reply text in a read buffer: the `count` bytes received, up to the
// first zero byte among them. A buffer filled to the last byte has no
// terminator of its own, so the count, not the buffer, bounds the text.
std::string ReplyText(const char* buffer, int count);

}  // namespace q760
