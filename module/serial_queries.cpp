#include "module/serial_queries.h"

#include <cstring>

#include "module/reply_parse.h"

namespace q760 {

namespace {
constexpr size_t kVersionBlock = 14;
}

std::string SerialModelCommand() { return std::string("AT+GMM\r\n", 9); }

std::string SerialImeiCommand() { return std::string("AT+CGSN?\r\n", 11); }

std::string SerialVersionCommand(const std::wstring& moduleId) {
  std::string block = Contains(moduleId, L"T290") ? "AT+gtpkgver\r\n" : "ATi8?\r\n";
  block.resize(kVersionBlock, '\0');
  return block;
}

std::string ReplyText(const char* buffer, int count) {
  if (buffer == nullptr || count <= 0) return std::string();
  const void* zero = std::memchr(buffer, '\0', static_cast<size_t>(count));
  const size_t length = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - buffer)
                                        : static_cast<size_t>(count);
  return std::string(buffer, length);
}

}  // namespace q760
