#include "flashing/verify_rule.h"

namespace q760 {

bool UpdateVerified(std::wstring_view moduleVersion, std::wstring_view carriedVersion) {
  return UpdateVerifiable(carriedVersion) && moduleVersion == carriedVersion;
}

bool UpdateVerifiable(std::wstring_view carriedVersion) { return !carriedVersion.empty(); }

}  // namespace q760
