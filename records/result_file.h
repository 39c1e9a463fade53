#pragma once

#include <string>

namespace q760 {

constexpr const wchar_t* kResultFilePath = L"C:\\CorvaneLog\\Q760_FWUpdateTool.result.json";
// -Check's own, beside it: a check never replaces the last update's result.
constexpr const wchar_t* kCheckResultFilePath = L"C:\\CorvaneLog\\Q760_FWUpdateTool.check.json";

// Puts `content` at `path` so that a reader sees the old file or the new
// one, never part of one: written whole into a new file beside it, flushed,
// then renamed over it. While a reader holds the old file Windows refuses
// the rename; it is tried again for about half a second, then the old file
// stays as it was and the new one is removed. The new file is created, never opened: one already there
// (left by someone else, or a link) is not written through.
bool ReplaceFileWhole(const std::wstring& path, const std::string& content);

}  // namespace q760
