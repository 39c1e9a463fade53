#pragma once

// The firmware's identity inside the unpacked container: which unpacked file
// holds it (the load map) and how its header's two text fields read.
// Portable: no windows.h.

#include <cstddef>
#include <string>

namespace q760 {

// The header sits at a fixed place in the load-map file, whatever its size.
constexpr long kFlsHeadOffset = 263188;   // 0x40414: module ID
constexpr size_t kFlsModuleIdWidth = 20;
constexpr size_t kFlsVersionWidth = 40;   // at 263208 (0x40428)
constexpr size_t kFlsHeadSize = kFlsModuleIdWidth + kFlsVersionWidth;

// The container tool's command line (the program name is not repeated) and
// the folder it unpacks into, under the work folder.
constexpr const wchar_t kFlsToolName[] = L"FlsTool.exe";
constexpr const wchar_t kFlsToolCommandLine[] = L"  -x DownLoadsw.fls";
constexpr const wchar_t kFlsUnpackFolder[] = L"DownLoadsw\\";

struct FlsHeadText {
  std::string moduleId;  // narrow, as stored
  std::string version;
};

// Reads the header from the `count` bytes that could be read at the header's
// offset (fewer than kFlsHeadSize when the file is short: the rest reads as
// NUL). Each field ends at its first NUL or at its width.
FlsHeadText ParseFlsHead(const unsigned char* bytes, size_t count);

// The load map's file name (the name alone, not the path) holds both "Q760"
// and "LoadMap0", letter case as written.
bool IsLoadMapName(const std::wstring& fileName);

}  // namespace q760
