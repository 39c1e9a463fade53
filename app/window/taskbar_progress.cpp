/*
 * Passes each run event to the rule in rule_ and makes the calls it answers with on the shell's
 * taskbar object. Apply creates that COM object for one list of calls and lets it go again, so
 * nothing of the shell is held between events. Attach has to come first: without a window Apply
 * drops the calls, while the rule has still moved on.
 */
#include "app/window/taskbar_progress.h"

#include <shobjidl.h>

#include <memory>

#include "app/window/com_scope.h"

namespace q760 {
namespace {

TBPFLAG FlagOf(TaskbarState state) {
  switch (state) {
    case TaskbarState::Normal:
      return TBPF_NORMAL;
    case TaskbarState::Error:
      return TBPF_ERROR;
    case TaskbarState::None:
      break;
  }
  return TBPF_NOPROGRESS;
}

struct Release {
  void operator()(ITaskbarList3* taskbar) const { taskbar->Release(); }
};

}  // namespace

void TaskbarProgress::Attach(HWND dialog) {
  dialog_ = dialog;
  // Zero when registration fails; IsButtonCreatedMessage then matches no message at all.
  buttonCreated_ = ::RegisterWindowMessageW(L"TaskbarButtonCreated");
  // The shell runs with less privilege than this program; without this its
  // message would be dropped on the way.
  if (buttonCreated_ != 0) ::ChangeWindowMessageFilterEx(dialog, buttonCreated_, MSGFLT_ALLOW, nullptr);
}

void TaskbarProgress::OnButtonCreated() { Apply(rule_.ButtonCreated()); }
void TaskbarProgress::OnPercent(int percent) { Apply(rule_.Progress(percent)); }
void TaskbarProgress::OnFailed() { Apply(rule_.Failed()); }
void TaskbarProgress::OnVerified() { Apply(rule_.Verified()); }

void TaskbarProgress::Apply(const std::vector<TaskbarCall>& calls) {
  if (calls.empty() || dialog_ == nullptr) return;
  // Declared before the taskbar pointer: destruction runs in reverse, so the interface is released
  // before this scope ends.
  ComScope com;
  if (!com.Usable()) return;
  ITaskbarList3* raw = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void**>(&raw))) ||
      raw == nullptr) {
    return;
  }
  // The button keeps what it was told once the object is let go.
  std::unique_ptr<ITaskbarList3, Release> taskbar(raw);
  if (FAILED(taskbar->HrInit())) return;
  for (const TaskbarCall& call : calls) {
    if (call.kind == TaskbarCall::Kind::State) {
      taskbar->SetProgressState(dialog_, FlagOf(call.state));
    } else {
      taskbar->SetProgressValue(dialog_, static_cast<ULONGLONG>(call.completed), kTaskbarTotal);
    }
  }
}

}  // namespace q760
