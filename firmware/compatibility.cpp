// The compatibility rule is portable (firmware/version_rule); here its
// verdict lines go to the log.
#include "firmware/compatibility.h"

#include "firmware/version_rule.h"
#include "support/app_log.h"

namespace q760 {

namespace {
void LogRuleLine(const std::string& line) { APPLOG("%s", line.c_str()); }
}  // namespace

bool CheckModuleValid(const std::wstring& moduleId) { return IsModuleValid(moduleId, LogRuleLine); }

bool IsFWNewerThanInDevice(const std::wstring& deviceVersion, const std::wstring& carriedVersion) {
  return IsFwNewer(deviceVersion, carriedVersion, LogRuleLine);
}

}  // namespace q760
