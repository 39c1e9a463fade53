#include "trust/run_lock.h"

#include <sddl.h>

#include "support/handles.h"
#include "trust/secure_files.h"

namespace q760 {
namespace {

using CreateBoundaryDescriptorFunction = HANDLE(WINAPI*)(LPCWSTR, ULONG);
using AddSidToBoundaryDescriptorFunction = BOOL(WINAPI*)(HANDLE*, PSID);
using DeleteBoundaryDescriptorFunction = VOID(WINAPI*)(HANDLE);
using CreatePrivateNamespaceFunction = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR);
using OpenPrivateNamespaceFunction = HANDLE(WINAPI*)(LPVOID, LPCWSTR);

struct NamespaceFunctions {
  CreateBoundaryDescriptorFunction createBoundary = nullptr;
  AddSidToBoundaryDescriptorFunction addSid = nullptr;
  DeleteBoundaryDescriptorFunction deleteBoundary = nullptr;
  CreatePrivateNamespaceFunction createNamespace = nullptr;
  OpenPrivateNamespaceFunction openNamespace = nullptr;
  bool Complete() const {
    return createBoundary != nullptr && addSid != nullptr && deleteBoundary != nullptr &&
           createNamespace != nullptr && openNamespace != nullptr;
  }
};

template <typename Function>
Function Look(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

NamespaceFunctions LookUpNamespaceFunctions() {
  NamespaceFunctions functions;
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return functions;
  functions.createBoundary = Look<CreateBoundaryDescriptorFunction>(kernel, "CreateBoundaryDescriptorW");
  functions.addSid = Look<AddSidToBoundaryDescriptorFunction>(kernel, "AddSIDToBoundaryDescriptor");
  functions.deleteBoundary = Look<DeleteBoundaryDescriptorFunction>(kernel, "DeleteBoundaryDescriptor");
  functions.createNamespace = Look<CreatePrivateNamespaceFunction>(kernel, "CreatePrivateNamespaceW");
  functions.openNamespace = Look<OpenPrivateNamespaceFunction>(kernel, "OpenPrivateNamespaceW");
  return functions;
}

// The boundary descriptor, deleted through the looked-up function.
class BoundaryDescriptor {
 public:
  BoundaryDescriptor(const NamespaceFunctions& functions, HANDLE handle) : functions_(functions), handle_(handle) {}
  ~BoundaryDescriptor() {
    if (handle_ != nullptr) functions_.deleteBoundary(handle_);
  }
  BoundaryDescriptor(const BoundaryDescriptor&) = delete;
  BoundaryDescriptor& operator=(const BoundaryDescriptor&) = delete;
  HANDLE* Slot() { return &handle_; }
  HANDLE get() const { return handle_; }

 private:
  const NamespaceFunctions& functions_;
  HANDLE handle_;
};

// Held until the process ends: the system gives the lock back then, and
// nothing in the run closes these before.
HANDLE g_namespace = nullptr;
HANDLE g_lock = nullptr;

RunLockResult NotTaken(const char* why, DWORD error, bool privateNamespace) {
  RunLockResult result;
  result.state = RunLockState::NotTaken;
  result.privateNamespace = privateNamespace;
  result.why = why;
  result.error = error;
  return result;
}

// Owned, or abandoned by a copy that ended while holding it (every copy
// ends so: the process ends on whichever thread found the outcome).
RunLockResult Own(HANDLE mutex, bool privateNamespace) {
  RunLockResult result;
  result.privateNamespace = privateNamespace;
  const DWORD waited = ::WaitForSingleObject(mutex, 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    g_lock = mutex;
    result.state = RunLockState::Taken;
    return result;
  }
  const DWORD error = ::GetLastError();
  ::CloseHandle(mutex);
  if (waited == WAIT_TIMEOUT) {
    result.state = RunLockState::HeldByAnother;
    return result;
  }
  return NotTaken("the lock could not be waited for", error, privateNamespace);
}

RunLockResult TakeNamespaceLock(const NamespaceFunctions& functions, SECURITY_ATTRIBUTES& attributes) {
  BoundaryDescriptor boundary(functions, functions.createBoundary(kRunLockNamespace, 0));
  if (boundary.get() == nullptr) return NotTaken("the boundary descriptor could not be made", ::GetLastError(), true);
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof administrators;
  if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) ||
      !functions.addSid(boundary.Slot(), administrators)) {
    return NotTaken("the boundary descriptor could not be made", ::GetLastError(), true);
  }
  // Made, or opened when another copy made it; a namespace whose last
  // holder ended between the two calls is made anew. Bounded: a run never
  // loops on it.
  HANDLE space = nullptr;
  DWORD error = ERROR_SUCCESS;
  for (int round = 0; round < 4 && space == nullptr; ++round) {
    space = functions.createNamespace(&attributes, boundary.get(), kRunLockNamespace);
    if (space != nullptr) break;
    error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS) break;
    space = functions.openNamespace(boundary.get(), kRunLockNamespace);
    if (space == nullptr) error = ::GetLastError();
  }
  if (space == nullptr) return NotTaken("the private namespace could be neither made nor opened", error, true);
  g_namespace = space;
  HANDLE mutex = ::CreateMutexW(&attributes, FALSE, kRunLockMutexInNamespace);
  if (mutex == nullptr) return NotTaken("the lock could not be made", ::GetLastError(), true);
  return Own(mutex, true);
}

RunLockResult TakeStandInLock(SECURITY_ATTRIBUTES& attributes) {
  HANDLE mutex = ::CreateMutexW(&attributes, FALSE, kRunLockStandInName);
  if (mutex == nullptr) {
    const DWORD error = ::GetLastError();
    // Made first by a party whose DACL shuts this run out: read its owner
    // through the least access that shows it.
    if (error == ERROR_ACCESS_DENIED) mutex = ::OpenMutexW(SYNCHRONIZE | READ_CONTROL, FALSE, kRunLockStandInName);
    if (mutex == nullptr) return NotTaken("the lock could not be made", error, false);
  }
  // The descriptor given at creation is ignored for a mutex that was there
  // already, and Wine gives one made without a descriptor no owner at all:
  // only a lock owned by Administrators or SYSTEM is the program's.
  if (!IsOwnedByAdministratorsOrSystem(mutex, SE_KERNEL_OBJECT)) {
    ::CloseHandle(mutex);
    return NotTaken("a mutex of its name is owned by neither Administrators nor SYSTEM", ERROR_SUCCESS, false);
  }
  return Own(mutex, false);
}

}  // namespace

RunLockResult TakeRunLock() {
  PSECURITY_DESCRIPTOR raw = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kRunLockSddl, SDDL_REVISION_1, &raw, nullptr)) {
    return NotTaken("its descriptor could not be built", ::GetLastError(), false);
  }
  UniqueLocalMemory descriptor(raw);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, raw, FALSE};
  const NamespaceFunctions functions = LookUpNamespaceFunctions();
  if (functions.Complete()) return TakeNamespaceLock(functions, attributes);
  return TakeStandInLock(attributes);
}

}  // namespace q760
