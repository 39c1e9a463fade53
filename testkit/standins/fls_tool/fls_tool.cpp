// Stand-in for the vendor's container tool ("FlsTool.exe"), carried in the
// test and demo builds in place of the real one.
//
// Started as "  -x NAME.fls" in the folder that holds NAME.fls, it unpacks
// the container (format: make_container.py beside this file) into "NAME\"
// under its working folder. Exit code 0 when unpacked, 1 otherwise (the
// updater does not read it).
//
// Q760_FLS_TOOL (a setting, testkit/standins/standin_settings.h) scripts a fault:
//   slow          sleep 30 s before unpacking (the updater gives up at 5 s)
//   no-loadmap    leave out the load-map file
//   short         cut the load-map file inside its module ID field
//   long-version  fill the version field with 40 characters and no NUL
// Q760_FLS_TOOL_RECORD names a file that gets, in UTF-8, the command line as
// received and the working folder, one a line.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testkit/standins/standin_settings.h"

namespace {

constexpr char kMagic[8] = {'C', 'V', 'F', 'L', 'S', '0', '1', '\0'};
constexpr size_t kHeadOffset = 263188;
constexpr size_t kVersionOffset = kHeadOffset + 20;

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

bool WriteWholeFile(const std::wstring& path, const void* data, size_t size) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = size == 0 || ::WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
  ::CloseHandle(file);
  return ok && written == size;
}

bool ReadWholeFile(const std::wstring& path, std::vector<unsigned char>& bytes) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  ::GetFileSizeEx(file, &size);
  bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  const BOOL ok = bytes.empty() || ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  ::CloseHandle(file);
  return ok && read == bytes.size();
}

void Record(const std::wstring& path) {
  wchar_t folder[MAX_PATH * 2] = {};
  ::GetCurrentDirectoryW(MAX_PATH * 2, folder);
  const std::string text = Utf8(::GetCommandLineW()) + "\n" + Utf8(folder) + "\n";
  WriteWholeFile(path, text.data(), text.size());
}

// The word after "-x" on the command line; the tool's own name is not
// necessarily in front of it.
std::wstring ContainerName() {
  std::vector<std::wstring> words;
  std::wstring word;
  for (const wchar_t* p = ::GetCommandLineW();; ++p) {
    if (*p == L' ' || *p == L'\t' || *p == 0) {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*p == 0) break;
    } else if (*p != L'"') {
      word += *p;
    }
  }
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == L"-x") return words[i + 1];
  }
  return {};
}

}  // namespace

int main() {
  standin::RecordChildStart(L"FlsTool");
  const std::wstring record = standin::Setting(L"Q760_FLS_TOOL_RECORD");
  if (!record.empty()) Record(record);
  const std::wstring mode = standin::Setting(L"Q760_FLS_TOOL");
  if (mode == L"slow") ::Sleep(30000);

  const std::wstring container = ContainerName();
  const size_t dot = container.rfind(L'.');
  if (container.empty() || dot == 0) return 1;
  const std::wstring folder = container.substr(0, dot == std::wstring::npos ? container.size() : dot) + L"\\";

  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(container, bytes) || bytes.size() < 12 || std::memcmp(bytes.data(), kMagic, 8) != 0) return 1;
  ::CreateDirectoryW(folder.c_str(), nullptr);

  size_t at = 8;
  auto take = [&](size_t n) -> const unsigned char* {
    if (bytes.size() - at < n) return nullptr;
    const unsigned char* p = bytes.data() + at;
    at += n;
    return p;
  };
  const unsigned char* countBytes = take(4);
  uint32_t count = 0;
  std::memcpy(&count, countBytes, 4);
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char* nameLength = take(2);
    if (!nameLength) return 1;
    uint16_t nameSize = 0;
    std::memcpy(&nameSize, nameLength, 2);
    const unsigned char* name = take(nameSize);
    const unsigned char* dataLength = name ? take(4) : nullptr;
    if (!dataLength) return 1;
    uint32_t dataSize = 0;
    std::memcpy(&dataSize, dataLength, 4);
    const unsigned char* data = take(dataSize);
    if (!data) return 1;

    const std::string narrowName(reinterpret_cast<const char*>(name), nameSize);
    std::vector<unsigned char> content(data, data + dataSize);
    if (narrowName.find("LoadMap0") != std::string::npos) {
      if (mode == L"no-loadmap") continue;
      if (mode == L"short" && content.size() > kHeadOffset + 10) content.resize(kHeadOffset + 10);
      if (mode == L"long-version" && content.size() >= kVersionOffset + 40) {
        std::memcpy(content.data() + kVersionOffset, "81.20.0104.00_T01_THE.FORTY.CHARACTERS.X", 40);
      }
    }
    const std::wstring path = folder + std::wstring(narrowName.begin(), narrowName.end());
    if (!WriteWholeFile(path, content.data(), content.size())) return 1;
  }
  return 0;
}
