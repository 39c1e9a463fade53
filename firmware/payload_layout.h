#pragma once

// What the program carries and where each piece goes in the work folder: one
// executable resource per file, chosen by type and numeric ID. Portable: no
// windows.h. The build's resource script (resources/payload.cmake) carries
// the same table.

#include <vector>

namespace q760 {

struct PayloadFile {
  const wchar_t* fileName;
  const wchar_t* resourceType;  // matched without regard to case
  int resourceId;
};

// The files in the order they are written: the container and its tool, then
// the six files of the 64-bit or the 32-bit set.
std::vector<PayloadFile> PayloadFiles(bool windows64);

// The flash driver's INF of the 64-bit or the 32-bit set.
PayloadFile CarriedDriverInf(bool windows64);

// The children the program starts on files of the work folder.
enum class PayloadChild { ContainerTool, DriverInstaller, FlashTool };

// The files of the layout that `child` runs or reads: what is compared with
// the program's own resources, and held, right before it starts.
//   container tool:   the tool and the container it unpacks;
//   driver installer: the installer, the INF, the driver and the catalogue;
//   flash tool:       the tool, its library and the container it flashes.
std::vector<PayloadFile> FilesUsedBy(PayloadChild child, bool windows64);

// Extraction records the paths of these two.
constexpr bool IsDownloadToolResource(int id) { return id == 131 || id == 153; }
constexpr bool IsFlsFileResource(int id) { return id == 133; }

}  // namespace q760
