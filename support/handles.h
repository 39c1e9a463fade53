#pragma once

#include <windows.h>

#include <utility>

namespace q760 {

// One small owner per "invalid handle" convention. Each closes exactly once,
// moves but never copies, and treats its own empty value as "nothing owned".
template <typename Traits>
class UniqueResource {
 public:
  using Type = typename Traits::Type;
  UniqueResource() = default;
  explicit UniqueResource(Type value) : value_(value) {}
  ~UniqueResource() { reset(); }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  Type get() const { return value_; }
  explicit operator bool() const { return value_ != Traits::Empty(); }
  Type release() { return std::exchange(value_, Traits::Empty()); }
  void reset(Type value = Traits::Empty()) {
    if (value_ != Traits::Empty()) Traits::Close(value_);
    value_ = value;
  }
  // For out-parameters: releases what is held and exposes the slot.
  Type* put() {
    reset();
    return &value_;
  }

 private:
  Type value_ = Traits::Empty();
};

struct KernelHandleTraits {  // events, processes, threads, tokens, mutexes: NULL is empty
  using Type = HANDLE;
  static Type Empty() { return nullptr; }
  static void Close(Type h) { ::CloseHandle(h); }
};
struct FileHandleTraits {  // CreateFile, snapshots: INVALID_HANDLE_VALUE is empty
  using Type = HANDLE;
  static Type Empty() { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) { ::CloseHandle(h); }
};
struct FindHandleTraits {
  using Type = HANDLE;
  static Type Empty() { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) { ::FindClose(h); }
};
struct ServiceHandleTraits {
  using Type = SC_HANDLE;
  static Type Empty() { return nullptr; }
  static void Close(Type h) { ::CloseServiceHandle(h); }
};
struct SidTraits {  // AllocateAndInitializeSid
  using Type = PSID;
  static Type Empty() { return nullptr; }
  static void Close(Type sid) { ::FreeSid(sid); }
};
struct LocalMemoryTraits {  // CommandLineToArgvW and other LocalAlloc results
  using Type = HLOCAL;
  static Type Empty() { return nullptr; }
  static void Close(Type p) { ::LocalFree(p); }
};
struct RegistryKeyTraits {  // RegCreateKeyExW, RegOpenKeyExW
  using Type = HKEY;
  static Type Empty() { return nullptr; }
  static void Close(Type k) { ::RegCloseKey(k); }
};
struct EventSourceTraits {  // RegisterEventSourceW
  using Type = HANDLE;
  static Type Empty() { return nullptr; }
  static void Close(Type h) { ::DeregisterEventSource(h); }
};
struct FontTraits {
  using Type = HFONT;
  static Type Empty() { return nullptr; }
  static void Close(Type f) { ::DeleteObject(f); }
};

using UniqueHandle = UniqueResource<KernelHandleTraits>;
using UniqueFileHandle = UniqueResource<FileHandleTraits>;
using UniqueFindHandle = UniqueResource<FindHandleTraits>;
using UniqueServiceHandle = UniqueResource<ServiceHandleTraits>;
using UniqueSid = UniqueResource<SidTraits>;
using UniqueLocalMemory = UniqueResource<LocalMemoryTraits>;
using UniqueFont = UniqueResource<FontTraits>;
using UniqueRegistryKey = UniqueResource<RegistryKeyTraits>;
using UniqueEventSource = UniqueResource<EventSourceTraits>;

}  // namespace q760
