#pragma once

// The carried firmware's identity: the container tool unpacks the container
// in the work folder, and the load map's header names module and version.
// Runs on the caller's thread and returns what it found; the caller decides
// what follows.

#include <string>

namespace q760 {

// The carried firmware's identity.
struct FlsInfo {
  std::wstring FlsModuleID;  // at most 20 characters
  std::wstring FlsVersion;   // at most 40 characters
};

struct InspectionOutcome {
  enum class Kind {
    Read,            // `identity` holds the load map's header
    NotRead,         // no load map, or it cannot be opened (logged)
    ToolNotStarted,  // the container tool could not be started
  };
  Kind kind = Kind::NotRead;
  FlsInfo identity;
};

// Has the container tool in `workFolder` unpack the container (ended after
// 5000 ms if still running) and reads the identity from the load map.
InspectionOutcome InspectFls(const std::wstring& workFolder);

// Reads the identity from the load map's header; NotRead when the file
// cannot be opened (an empty path included).
InspectionOutcome ReadFlsHead(const std::wstring& loadMapPath);

}  // namespace q760
