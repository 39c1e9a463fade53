/* Preloaded into the 32-bit Wine processes that run under qemu-i386.
 *
 * Wine reserves the 32-bit address space at start with
 * mmap(MAP_FIXED_NOREPLACE) and splits a range in halves whenever it cannot
 * have it whole. qemu 7.2 does not know that flag and treats such a call as a
 * plain hint: the mapping lands elsewhere, and Wine keeps every misplaced one
 * that lies above its user-space limit as a reservation. These fill the upper
 * 2 GiB, so Wine's own reservation of that area then fails down to single
 * 64 KiB granules: some 65,000 mmap/munmap pairs, about a minute of CPU per
 * process start. Here the kernel's meaning is restored: a mapping that did
 * not land where asked is undone and the call fails with EEXIST.
 *
 * Built with clang for i686 without any C library headers, so the machine
 * needs no 32-bit development files; the C library the process already has
 * provides the symbols below. */
typedef unsigned int size32;

#define Q760_MAP_FIXED_NOREPLACE 0x100000
#define Q760_MAP_FAILED ((void *)-1)
#define Q760_RTLD_NEXT ((void *)-1)
#define Q760_EEXIST 17

extern void *dlsym(void *handle, const char *name);
extern int munmap(void *addr, size32 length);
extern int *__errno_location(void);

typedef void *(*mmap64_fn)(void *, size32, int, int, int, long long);
typedef void *(*mmap_fn)(void *, size32, int, int, int, long);

static void *exactly_there(void *wanted, void *got, size32 length) {
  if (got == Q760_MAP_FAILED || got == wanted) return got;
  munmap(got, length);
  *__errno_location() = Q760_EEXIST;
  return Q760_MAP_FAILED;
}

void *mmap64(void *addr, size32 length, int prot, int flags, int fd, long long offset) {
  static mmap64_fn next;
  if (!next) next = (mmap64_fn)dlsym(Q760_RTLD_NEXT, "mmap64");
  void *got = next(addr, length, prot, flags, fd, offset);
  return (flags & Q760_MAP_FIXED_NOREPLACE) ? exactly_there(addr, got, length) : got;
}

void *mmap(void *addr, size32 length, int prot, int flags, int fd, long offset) {
  static mmap_fn next;
  if (!next) next = (mmap_fn)dlsym(Q760_RTLD_NEXT, "mmap");
  void *got = next(addr, length, prot, flags, fd, offset);
  return (flags & Q760_MAP_FIXED_NOREPLACE) ? exactly_there(addr, got, length) : got;
}
