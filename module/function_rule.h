#pragma once

// Whether the module works again after the flash as it did before: its
// functionality level (AT+CFUN?) and whether it sees a SIM (AT+CPIN?), read
// just before the reset and again once the new version is verified. A module
// that comes back with the new version but with its radio off, or without
// its SIM, leaves the notebook without a mobile network. Portable.

#include <optional>
#include <string>

namespace q760 {

// How long the run waits after "Verify OK" for the function to come back,
// asking once a second.
constexpr int kFunctionWaitLimitSeconds = 60;
constexpr unsigned kFunctionAskEveryMs = 1000;

// Each serial command goes out with its zero byte, as the identity
// questions do; over MBIM the channel adds nothing, so each carries its own.
std::string SerialFunctionLevelCommand();  // "AT+CFUN?\r\n" + NUL, 11 bytes
std::string SerialSimStateCommand();       // "AT+CPIN?\r\n" + NUL, 11 bytes
std::string MbimFunctionLevelCommand();    // "AT+CFUN?" + NUL, 9 bytes
std::string MbimSimStateCommand();         // "AT+CPIN?" + NUL, 9 bytes

// The module's raw replies to the two questions; empty when one went
// unanswered.
struct FunctionReplies {
  std::string level;  // to AT+CFUN?
  std::string sim;    // to AT+CPIN?
};

// What the replies say.
struct ModuleFunction {
  // The number of a "+CFUN: <n>" answer (1: full function, radio on);
  // nothing for an error, no answer or a reply without that line.
  std::optional<int> level;
  // Any "+CPIN: ..." answer: a SIM is there, whatever it asks for (a SIM
  // with a PIN asks for it again after every reset). An error ("+CME ERROR:
  // 10": none inserted) or no answer is no SIM.
  bool simSeen = false;
};

std::optional<int> FunctionLevelIn(const std::string& reply);
bool SimSeenIn(const std::string& reply);
ModuleFunction FunctionFrom(const FunctionReplies& replies);

// Only what the module had before is asked of it afterwards: full function
// (level 1) must be full function again, a SIM seen must be seen again.
// Anything else read before (a module in flight mode, no SIM, a query not
// answered) is not compared, so it stays as it was.
enum class FunctionReturn { Back, NotYet, NothingToCompare };
FunctionReturn CompareFunction(const ModuleFunction& before, const ModuleFunction& after);

// Whether the level / the SIM read before the reset is compared afterwards.
bool LevelCompared(const ModuleFunction& before);
bool SimCompared(const ModuleFunction& before);

// The answer in a reply, in one line for the log: the line that starts
// with `marker` ("+CFUN:", "+CPIN:"), else the error line, else every
// other line but the command's echo, joined with blanks; "no answer" when
// nothing is left.
std::string AnswerForLog(const std::string& reply, const std::string& marker);

}  // namespace q760
