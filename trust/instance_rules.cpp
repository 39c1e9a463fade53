#include "trust/instance_rules.h"

namespace q760 {
namespace {

constexpr const wchar_t* kShippedName = L"Q760_FWUpdateTool.exe";
constexpr const wchar_t* kToolNames[] = {L"DownloadTool.exe", L"FlsTool.exe"};

bool SameName(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    wchar_t x = a[i], y = b[i];
    if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x - L'A' + L'a');
    if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y - L'A' + L'a');
    if (x != y) return false;
  }
  return true;
}

const ProcessEntry* Find(const std::vector<ProcessEntry>& processes, uint32_t pid) {
  for (const ProcessEntry& entry : processes)
    if (entry.pid == pid) return &entry;
  return nullptr;
}

// `earlier` started no later than `later`; unknown counts as yes.
bool StartedBefore(const ProcessEntry& earlier, const ProcessEntry& later) {
  return !earlier.startKnown || !later.startKnown || earlier.start <= later.start;
}

}  // namespace

OtherCopy FindOtherCopy(const std::vector<ProcessEntry>& processes, uint32_t self, const std::wstring& ownName,
                        bool spareParent) {
  const auto isProgram = [&](const ProcessEntry& entry) {
    return SameName(entry.name, ownName) || SameName(entry.name, kShippedName);
  };
  const ProcessEntry* me = Find(processes, self);
  uint32_t spared = 0;
  if (spareParent && me != nullptr) {
    const ProcessEntry* parent = Find(processes, me->parentPid);
    if (parent != nullptr && parent->pid != self && isProgram(*parent) && parent->startKnown && me->startKnown &&
        parent->start <= me->start) {
      spared = parent->pid;
    }
  }
  for (const ProcessEntry& entry : processes) {
    if (entry.pid == self || entry.pid == spared || entry.pid == 0) continue;
    if (isProgram(entry)) return {OtherCopy::Kind::Program, entry.pid};
  }
  for (const ProcessEntry& tool : processes) {
    bool isTool = false;
    for (const wchar_t* name : kToolNames) isTool = isTool || SameName(tool.name, name);
    if (!isTool) continue;
    const ProcessEntry* parent = Find(processes, tool.parentPid);
    if (parent == nullptr || parent->pid == self || parent->pid == spared || !isProgram(*parent)) continue;
    if (StartedBefore(*parent, tool)) return {OtherCopy::Kind::Tool, tool.pid};
  }
  return {};
}

}  // namespace q760
