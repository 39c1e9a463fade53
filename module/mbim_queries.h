#pragma once

// The identity questions and reset commands sent over the MBIM device
// service: exact bytes (no CR or zero byte is added by the channel, so each
// command carries what it needs itself) and how a model reply is cut.
// Portable.

#include <string>

namespace q760 {

std::string MbimWarmUpCommand();        // "ATi8", 4 bytes
std::string MbimCoreDumpOffCommand();   // "AT+GTSET=\"swcoredump\",0" + NUL, 24 bytes
std::string MbimModelCommand();         // "AT+GMM" + NUL, 7 bytes
std::string MbimImeiCommand();          // "AT+CGSN?" + NUL, 9 bytes
// First series: "AT+gtpkgver" (11 bytes) for a T290, "ATi8" (4 bytes) otherwise.
std::string MbimVersionCommand(const std::wstring& moduleId);
// Second series, for modules that ignore the first: "ati8\r\n", 6 bytes.
std::string MbimVersionCommandEx();

// The model reply over MBIM: a Q760 answers with its name on a line of its
// own (LineInside), other modules in quotes (FirstQuotedItem).
std::wstring ModuleIdFromMbimReply(const std::wstring& reply);

// True when the model is the T290, which takes the alternative version and
// reset commands.
bool IsT290(const std::wstring& moduleId);

}  // namespace q760
