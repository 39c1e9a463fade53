#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "support/handles.h"

namespace q760 {

// Opens `name` in the open `folder` (by handle: no path is looked up again)
// without following a link and without write or delete sharing, and
// compares its bytes with `expected`. Identical: the open handle, held by
// the caller for as long as nobody may change, replace or delete the file
// (until the child that uses it has ended). Otherwise, or when it cannot be
// opened (missing, in use for writing, a link): an invalid handle.
UniqueFileHandle HoldIfIdentical(HANDLE folder, const std::wstring& name, const void* expected, size_t size);

// The bytes of a resource of `module` (nullptr: this program's own); false
// when it is missing or empty.
bool OwnResourceBytes(const wchar_t* type, int id, const void*& bytes, size_t& size, HMODULE module = nullptr);

}  // namespace q760
