#include "records/run_result.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "records/run_outcome.h"

namespace q760 {
namespace {

nlohmann::json OrNull(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

const char* RunModeName(RunMode mode) {
  switch (mode) {
    case RunMode::Test:
      return "Test";
    case RunMode::Factory:
      return "Factory";
    case RunMode::PKNU:
      return "PKNU";
    case RunMode::Service:
      return "Service";
    case RunMode::Check:
      return "Check";
    case RunMode::Normal:
      break;
  }
  return "Normal";
}

std::string UtcTimeText(int64_t unixMs) {
  if (unixMs < 0) unixMs = 0;
  const int64_t seconds = unixMs / 1000;
  int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(seconds / 86400, year, month, day);
  const int64_t inDay = seconds % 86400;
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(year), month, day,
                static_cast<int>(inDay / 3600), static_cast<int>(inDay / 60 % 60), static_cast<int>(inDay % 60));
  return text;
}

std::string ResultJson(const RunResult& result) {
  // Written in this order, so a person reading the file finds the outcome first.
  nlohmann::ordered_json json;
  json["schema"] = 1;
  json["program"] = result.program;
  json["mode"] = RunModeName(result.mode);
  json["exitCode"] = result.exitCode;
  json["exitName"] = result.exitName;
  json["outcome"] = OutcomeClassName(ClassifyExitCode(result.exitCode));
  json["message"] = OrNull(result.message);
  json["carriedVersion"] = OrNull(result.carriedVersion);
  json["moduleVersionBefore"] = OrNull(result.moduleVersionBefore);
  json["moduleVersionAfter"] = OrNull(result.moduleVersionAfter);
  json["moduleFunctionBack"] =
      result.moduleFunctionBack ? nlohmann::json(*result.moduleFunctionBack) : nlohmann::json(nullptr);
  json["imei"] = OrNull(result.imei);
  json["started"] = UtcTimeText(result.startedMs);
  json["ended"] = UtcTimeText(result.endedMs);
  json["durationMs"] = result.endedMs > result.startedMs ? result.endedMs - result.startedMs : 0;
  json["logFolder"] = OrNull(result.logFolder);
  json["startedFromWritableFolder"] = result.startedFromWritableFolder;
  return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

uint32_t RunEventId(int exitCode) {
  const ExitCodeRow* row = ExitCodeRowOf(exitCode);
  return row != nullptr ? row->eventId : static_cast<uint32_t>(100 + exitCode);
}

RunEventType RunEventTypeFor(int exitCode) {
  const ExitCodeRow* row = ExitCodeRowOf(exitCode);
  return row != nullptr ? row->eventType : RunEventType::Warning;
}

std::string RunEventText(const RunResult& result) {
  const auto known = [](const std::optional<std::string>& text) {
    return text && !text->empty() ? *text : std::string("unknown");
  };
  // One line: event collectors and the Event Viewer's list both show it whole.
  std::string text = result.message ? *result.message
                                     : "exit=" + std::to_string(result.exitCode) + " (" + result.exitName + ")";
  text += " | mode " + std::string(RunModeName(result.mode));
  text += " | carried firmware " + known(result.carriedVersion);
  text += " | module before " + known(result.moduleVersionBefore);
  text += " | module after " + known(result.moduleVersionAfter);
  text += " | program " + result.program;
  return text;
}

}  // namespace q760
