#include "firmware/fls_head.h"

#include <algorithm>

namespace q760 {
namespace {

std::string Field(const unsigned char* head, size_t offset, size_t width) {
  const char* begin = reinterpret_cast<const char*>(head) + offset;
  return std::string(begin, std::find(begin, begin + width, '\0'));
}

}  // namespace

FlsHeadText ParseFlsHead(const unsigned char* bytes, size_t count) {
  unsigned char head[kFlsHeadSize] = {};
  std::copy_n(bytes, std::min(count, kFlsHeadSize), head);
  return {Field(head, 0, kFlsModuleIdWidth), Field(head, kFlsModuleIdWidth, kFlsVersionWidth)};
}

bool IsLoadMapName(const std::wstring& fileName) {
  return fileName.find(L"Q760") != std::wstring::npos && fileName.find(L"LoadMap0") != std::wstring::npos;
}

}  // namespace q760
