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

bool IsTool(const ProcessEntry& entry) {
  for (const wchar_t* name : kToolNames) {
    if (SameName(entry.name, name)) return true;
  }
  return false;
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

// `other` is the older of the two copies; unknown counts as yes.
bool OlderThan(const ProcessEntry& other, const ProcessEntry* self) {
  if (self == nullptr || !other.startKnown || !self->startKnown) return true;
  if (other.start != self->start) return other.start < self->start;
  return other.pid < self->pid;
}

const char* WhyNotACopy(const ProcessEntry& entry) {
  if (entry.token == TokenOfProcess::Unreadable) return "cannot be examined";
  if (entry.token == TokenOfProcess::NotElevated) return "not elevated";
  return "another image";
}

}  // namespace

bool IsRunningCopy(TokenOfProcess token, ImageOfProcess image) {
  switch (token) {
    case TokenOfProcess::Elevated:
      return image == ImageOfProcess::SameFile || image == ImageOfProcess::SameSigner;
    case TokenOfProcess::Unreadable:
      return image == ImageOfProcess::SameFile;
    case TokenOfProcess::NotElevated:
      return false;
  }
  return false;
}

std::vector<uint32_t> ProcessesToExamine(const std::vector<ProcessEntry>& processes, uint32_t self,
                                         const std::wstring& ownName) {
  std::vector<uint32_t> pids;
  const auto add = [&](uint32_t pid) {
    if (pid == self || pid == 0) return;
    for (uint32_t known : pids)
      if (known == pid) return;
    pids.push_back(pid);
  };
  for (const ProcessEntry& entry : processes) {
    if (SameName(entry.name, ownName) || SameName(entry.name, kShippedName)) add(entry.pid);
    if (IsTool(entry) && Find(processes, entry.parentPid) != nullptr) add(entry.parentPid);
  }
  return pids;
}

CopySearch FindOtherCopy(const std::vector<ProcessEntry>& processes, uint32_t self, const std::wstring& ownName,
                         bool spareParent) {
  const auto namedAsProgram = [&](const ProcessEntry& entry) {
    return SameName(entry.name, ownName) || SameName(entry.name, kShippedName);
  };
  const ProcessEntry* me = Find(processes, self);
  uint32_t spared = 0;
  if (spareParent && me != nullptr) {
    const ProcessEntry* parent = Find(processes, me->parentPid);
    if (parent != nullptr && parent->pid != self && namedAsProgram(*parent) && parent->startKnown && me->startKnown &&
        parent->start <= me->start) {
      spared = parent->pid;
    }
  }
  const auto olderCopy = [&](const ProcessEntry& entry) {
    return entry.pid != self && entry.pid != spared && entry.pid != 0 && IsRunningCopy(entry.token, entry.image) &&
           OlderThan(entry, me);
  };

  CopySearch search;
  for (const ProcessEntry& entry : processes) {
    if (entry.pid == self || entry.pid == spared || entry.pid == 0 || !namedAsProgram(entry)) continue;
    if (!IsRunningCopy(entry.token, entry.image)) {
      search.ignored.push_back({entry.pid, WhyNotACopy(entry)});
    } else if (search.found.kind == OtherCopy::Kind::None && olderCopy(entry)) {
      search.found = {OtherCopy::Kind::Program, entry.pid, entry.pid};
    }
  }
  if (search.found.kind != OtherCopy::Kind::None) return search;
  for (const ProcessEntry& tool : processes) {
    if (!IsTool(tool)) continue;
    const ProcessEntry* parent = Find(processes, tool.parentPid);
    if (parent == nullptr || !olderCopy(*parent) || !StartedBefore(*parent, tool)) continue;
    search.found = {OtherCopy::Kind::Tool, tool.pid, parent->pid};
    break;
  }
  return search;
}

std::string IgnoredProcessesLine(const std::vector<IgnoredProcess>& ignored) {
  if (ignored.empty()) return {};
  // Bounded: anyone may start any number of them, and the line stays one.
  constexpr size_t kNamed = 8;
  std::string line = "Processes of this program's name that are not a running copy, ignored:";
  for (size_t i = 0; i < ignored.size() && i < kNamed; ++i) {
    line += i == 0 ? " " : ", ";
    line += std::to_string(ignored[i].pid) + " (" + ignored[i].why + ")";
  }
  if (ignored.size() > kNamed) line += " and " + std::to_string(ignored.size() - kNamed) + " more";
  line += ".";
  return line;
}

}  // namespace q760
