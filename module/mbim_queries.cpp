#include "module/mbim_queries.h"

#include "module/reply_parse.h"

namespace q760 {
namespace {
// Includes the terminating zero byte of the literal.
template <size_t N>
std::string WithZero(const char (&text)[N]) {
  return std::string(text, N);
}
template <size_t N>
std::string WithoutZero(const char (&text)[N]) {
  return std::string(text, N - 1);
}
}  // namespace

std::string MbimWarmUpCommand() { return WithoutZero("ATi8"); }
std::string MbimCoreDumpOffCommand() { return WithZero("AT+GTSET=\"swcoredump\",0"); }
std::string MbimModelCommand() { return WithZero("AT+GMM"); }
std::string MbimImeiCommand() { return WithZero("AT+CGSN?"); }
std::string MbimVersionCommand(const std::wstring& moduleId) {
  return IsT290(moduleId) ? WithoutZero("AT+gtpkgver") : WithoutZero("ATi8");
}
std::string MbimVersionCommandEx() { return WithoutZero("ati8\r\n"); }

std::wstring ModuleIdFromMbimReply(const std::wstring& reply) {
  return Contains(reply, L"Q760") ? LineInside(reply) : FirstQuotedItem(reply);
}

bool IsT290(const std::wstring& moduleId) { return Contains(moduleId, L"T290"); }

}  // namespace q760
