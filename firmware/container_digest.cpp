#include "firmware/container_digest.h"

#include "firmware/carried_container_sha256.h"

namespace q760 {

std::wstring CarriedContainerSha256() { return kCarriedContainerSha256; }

}  // namespace q760
