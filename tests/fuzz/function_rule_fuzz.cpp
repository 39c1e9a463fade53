// Fuzzes the module-function rule: the input is two replies, the answers to
// AT+CFUN? and AT+CPIN?, read once before the reset and once after.

#include <string>

#include "module/function_rule.h"
#include "tests/fuzz/fuzz_wide.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t half = bytes.size() / 2;
  const q760::FunctionReplies replies{bytes.substr(0, half), bytes.substr(half)};
  const q760::ModuleFunction function = q760::FunctionFrom(replies);

  if (function.level) {
    FUZZ_CHECK(replies.level.find("+CFUN:") != std::string::npos);
    FUZZ_CHECK(*function.level >= 0 && *function.level <= 999);
  }
  if (function.simSeen) FUZZ_CHECK(replies.sim.find("+CPIN:") != std::string::npos);

  // A module that answers as it did before is back (or had nothing to compare).
  FUZZ_CHECK(q760::CompareFunction(function, function) != q760::FunctionReturn::NotYet);
  // Nothing read before is never waited for, whatever comes after.
  const q760::ModuleFunction none;
  FUZZ_CHECK(q760::CompareFunction(none, function) == q760::FunctionReturn::NothingToCompare);
  // Full function with a SIM afterwards satisfies any before.
  q760::ModuleFunction full;
  full.level = 1;
  full.simSeen = true;
  FUZZ_CHECK(q760::CompareFunction(function, full) != q760::FunctionReturn::NotYet);

  for (const std::string* reply : {&replies.level, &replies.sim}) {
    const std::string line = q760::AnswerForLog(*reply, "+CFUN:");
    FUZZ_CHECK(!line.empty() && line.size() <= 80);
    for (char c : line) FUZZ_CHECK(c >= 0x20 && c < 0x7F);
  }
  return 0;
}
