#include "testkit/test_paths.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace q760::testkit {

std::wstring FromUnixPath(const std::string& unixPath) {
  std::wstring result = L"Z:";
  for (char c : unixPath) result += (c == '/') ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
  return result;
}

// The build's own executable, or the one named by Q760_PRODUCT_EXE (a Unix
// path), which the 32-bit runs set to the shipped program.
std::wstring ProductExe() {
  wchar_t chosen[1024] = {};
  const DWORD length = ::GetEnvironmentVariableW(L"Q760_PRODUCT_EXE", chosen, 1024);
  if (length > 0 && length < 1024) {
    std::string unixPath;
    for (const wchar_t* c = chosen; *c != 0; ++c) unixPath += static_cast<char>(*c);
    return FromUnixPath(unixPath);
  }
  return FromUnixPath(Q760_PRODUCT_EXE);
}

std::wstring AppLogPath() { return L"C:\\CorvaneLog\\Q760_FWUpdateTool.log"; }
std::wstring MbimLogPath() { return L"C:\\CorvaneLog\\Mbim_LibLog.log"; }

void ClearProductLogs() {
  ::DeleteFileW(AppLogPath().c_str());
  ::DeleteFileW(MbimLogPath().c_str());
  ::DeleteFileW(L"C:\\CorvaneLog\\Q760_FWUpdateTool.result.json");
  ::RemoveDirectoryW(L"C:\\CorvaneLog");
}

std::string ReadFileBytes(const std::wstring& path) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  ::CloseHandle(file);
  return bytes;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
  return ok && written == bytes.size();
}

std::vector<std::string> SplitCrLfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

namespace {

// "MM-DD hh:mm:ss:mmm: " is 20 characters.
constexpr size_t kTimePrefixChars = 20;

bool HasTimePrefix(const std::string& line) {
  return line.size() >= kTimePrefixChars && line[2] == '-' && line[5] == ' ' && line[18] == ':' && line[19] == ' ';
}

}  // namespace

std::vector<std::string> ReadLogMessages(const std::wstring& path) {
  std::vector<std::string> lines = SplitCrLfLines(ReadFileBytes(path));
  for (std::string& line : lines) {
    if (HasTimePrefix(line)) line.erase(0, kTimePrefixChars);
  }
  return lines;
}

std::vector<TimedLogRecord> ReadTimedLogRecords(const std::wstring& path) {
  std::vector<TimedLogRecord> records;
  for (const std::string& line : SplitCrLfLines(ReadFileBytes(path))) {
    unsigned month, day, hour, minute, second, ms;
    if (!HasTimePrefix(line) ||
        std::sscanf(line.c_str(), "%u-%u %u:%u:%u:%u", &month, &day, &hour, &minute, &second, &ms) != 6) {
      continue;
    }
    records.push_back({MsOfDay(hour, minute, second, ms), line.substr(kTimePrefixChars)});
  }
  return records;
}

long LoggedAtMs(const std::vector<TimedLogRecord>& records, const std::string& message) {
  long at = -1;
  for (const auto& record : records) {
    if (record.message == message) at = record.ms;
  }
  return at;
}

long FirstLoggedAtMs(const std::vector<TimedLogRecord>& records, const std::string& message, long fromMs) {
  for (const auto& record : records) {
    if (record.ms >= fromMs && record.message == message) return record.ms;
  }
  return -1;
}

long NowMsOfDay() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  return MsOfDay(now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
}

long MsOfDay(unsigned hour, unsigned minute, unsigned second, unsigned milliseconds) {
  return ((hour * 60L + minute) * 60L + second) * 1000L + milliseconds;
}

long MsOfDayFromFileTime(const FILETIME& utc) {
  FILETIME local;
  SYSTEMTIME time;
  if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToSystemTime(&local, &time)) return -1;
  return MsOfDay(time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
}

long MsOfDayFromUnixMs(long long unixMs) {
  // FILETIME counts 100 ns steps from 1601; 1970 is 11644473600 s later.
  const ULONGLONG ticks = (static_cast<ULONGLONG>(unixMs) + 11644473600000ULL) * 10000ULL;
  FILETIME utc;
  utc.dwLowDateTime = static_cast<DWORD>(ticks);
  utc.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return MsOfDayFromFileTime(utc);
}

bool ProgramUnderEmulation() {
  wchar_t value[8] = {};
  const DWORD length = ::GetEnvironmentVariableW(L"Q760_WIN32", value, 8);
  return length == 1 && value[0] == L'1';
}

bool FileExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::wstring> NamesInFolder(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  const bool closed = !folder.empty() && folder.back() == L'\\';
  HANDLE search = ::FindFirstFileW((folder + (closed ? L"*" : L"\\*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

WORD MachineOf(const std::wstring& path) {
  const std::string bytes = ReadFileBytes(path);
  if (bytes.size() < 0x40 || bytes.compare(0, 2, "MZ") != 0) return 0;
  const DWORD header = *reinterpret_cast<const DWORD*>(bytes.data() + 0x3C);
  if (header + 6 > bytes.size() || bytes.compare(header, 4, std::string("PE\0\0", 4)) != 0) return 0;
  return *reinterpret_cast<const WORD*>(bytes.data() + header + 4);
}

}  // namespace q760::testkit
