// Stand-in for the vendor's flash tool ("DownloadTool.exe"), carried in the
// test and demo builds in place of the real one. A console program: the
// updater reads its standard output and error through one pipe.
//
// Started as "  --boot-timeout 30000   -c USB1  <container path>". It plays
// a script (the file named by the setting Q760_DOWNLOAD_TOOL_SCRIPT, or the
// normal run below; settings: testkit/standins/standin_settings.h) and
// reaches the simulated module through its working folder
// (Q760_SIM_MODULE_DIR): it reads "mode" to see download mode and writes the
// flashed version into "flash". With Q760_DOWNLOAD_TOOL_RECORD set it writes
// the command line it got into that file; with Q760_DOWNLOAD_TOOL_FOLDER_RECORD
// set, the current folder it was started in.
//
// Script lines ('#' starts a comment; texts in double quotes with the escapes
// \r \n \t \0 \\ \" \xNN):
//   print "TEXT"                 one write
//   pieces N "TEXT"              TEXT in writes of N bytes
//   stderr "TEXT"                one write to standard error
//   pause MS                     silence
//   wait-download [MS]           until the module is in download mode (at once
//                                for one that is there already, as after an
//                                interrupted update); prints the boot time-out
//                                phrase and ends (1) when it is not within MS
//                                (default: --boot-timeout)
//   flash ["VERSION"]            the module takes VERSION, by default the
//                                version in the unpacked container's load map
//   interrupt                    the write stops half way: the module keeps
//                                no firmware it can start and stays in
//                                download mode until a later flash
//   wait-file MS "PATH"          until the file PATH exists, at most MS (the
//                                test's own step while the tool writes)
//   flood BYTES MIN MAX "TEXT"   BYTES bytes of TEXT repeated, in writes whose
//                                sizes run MIN, MIN+1, ... MAX, MIN, ...
//   crash | hang | exit CODE
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "testkit/standins/standin_settings.h"

namespace {

constexpr const char kNormalRun[] =
    "print \"DownloadTool stand-in 1.0\\r\\nLoading firmware image\\r\\n\"\n"
    "print \"Please reboot your phone device\\r\\n\"\n"
    "wait-download\n"
    "print \"Device synchronized\\r\\n\"\n"
    "pause 200\n"
    "print \"Downloading files (1) of (1): DownLoadsw.fls\\r\\n\"\n"
    "pause 300\n"
    "print \"  50%\\r\\n\"\n"
    "pause 300\n"
    "print \" 100%\\r\\n\"\n"
    "flash\n"
    "print \"Success\\r\\n\"\n"
    "print \"Total time was 00:00:04\\r\\n\"\n";

std::wstring Env(const wchar_t* name) { return standin::Setting(name); }

bool ReadAll(const std::wstring& path, std::string& out) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  out.clear();
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  ::CloseHandle(file);
  return true;
}

bool WriteAllFile(const std::wstring& path, const std::string& bytes) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
  return ok != FALSE;
}

void Write(HANDLE out, const char* bytes, size_t size) {
  DWORD written = 0;
  if (size > 0) ::WriteFile(out, bytes, static_cast<DWORD>(size), &written, nullptr);
}
void Print(const std::string& text) { Write(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), text.size()); }

bool DecodeQuoted(const std::string& line, size_t& pos, std::string& out) {
  out.clear();
  while (pos < line.size() && line[pos] == ' ') ++pos;
  if (pos >= line.size() || line[pos] != '"') return false;
  for (++pos; pos < line.size(); ++pos) {
    char c = line[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c != '\\' || pos + 1 >= line.size()) {
      out.push_back(c);
      continue;
    }
    c = line[++pos];
    switch (c) {
      case 'r': out.push_back('\r'); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case '0': out.push_back('\0'); break;
      case 'x':
        if (pos + 2 >= line.size()) return false;
        out.push_back(static_cast<char>(std::strtol(line.substr(pos + 1, 2).c_str(), nullptr, 16)));
        pos += 2;
        break;
      default: out.push_back(c); break;
    }
  }
  return false;
}

struct Invocation {
  std::wstring container;
  long bootTimeoutMs = 30000;
};

// "  --boot-timeout 30000   -c USB1  <path>": the path is the rest of the
// line after the port, in quotes or not.
Invocation ParseCommandLine(const std::wstring& line) {
  Invocation inv;
  const size_t timeout = line.find(L"--boot-timeout");
  if (timeout != std::wstring::npos) inv.bootTimeoutMs = std::wcstol(line.c_str() + timeout + 14, nullptr, 10);
  const size_t port = line.find(L"-c USB1");
  if (port == std::wstring::npos) return inv;
  std::wstring rest = line.substr(port + 7);
  while (!rest.empty() && rest.front() == L' ') rest.erase(0, 1);
  while (!rest.empty() && rest.back() == L' ') rest.pop_back();
  if (rest.size() >= 2 && rest.front() == L'"' && rest.back() == L'"') rest = rest.substr(1, rest.size() - 2);
  inv.container = rest;
  return inv;
}

// The version in the load map that the container tool unpacked beside the
// container ("DownLoadsw\*Q760*LoadMap0*", 40 bytes at 263208).
std::string VersionFromLoadMap(const std::wstring& container) {
  const size_t slash = container.find_last_of(L"\\/");
  const std::wstring folder = (slash == std::wstring::npos ? L"" : container.substr(0, slash + 1)) + L"DownLoadsw\\";
  WIN32_FIND_DATAW found{};
  HANDLE find = ::FindFirstFileW((folder + L"*.*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return "";
  std::wstring map;
  do {
    const std::wstring name = found.cFileName;
    if (name.find(L"Q760") != std::wstring::npos && name.find(L"LoadMap0") != std::wstring::npos) {
      map = folder + name;
      break;
    }
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  std::string bytes;
  if (map.empty() || !ReadAll(map, bytes) || bytes.size() <= 263208) return "";
  std::string version = bytes.substr(263208, 40);
  return version.substr(0, version.find('\0'));
}

bool InDownloadMode(const std::wstring& simDir) {
  std::string mode;
  return ReadAll(simDir + L"\\mode", mode) && mode.rfind("download", 0) == 0;
}

int Run(const std::string& script, const Invocation& inv, const std::wstring& simDir) {
  size_t lineStart = 0;
  while (lineStart < script.size()) {
    size_t lineEnd = script.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = script.size();
    std::string line = script.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    size_t pos = line.find_first_not_of(' ');
    if (pos == std::string::npos || line[pos] == '#') continue;
    const size_t wordEnd = line.find(' ', pos);
    const std::string word = line.substr(pos, wordEnd == std::string::npos ? std::string::npos : wordEnd - pos);
    pos = wordEnd == std::string::npos ? line.size() : wordEnd;
    auto number = [&]() {
      char* end = nullptr;
      const long value = std::strtol(line.c_str() + pos, &end, 10);
      pos = static_cast<size_t>(end - line.c_str());
      return value;
    };
    std::string text;
    if (word == "print") {
      if (DecodeQuoted(line, pos, text)) Print(text);
    } else if (word == "stderr") {
      if (DecodeQuoted(line, pos, text)) Write(::GetStdHandle(STD_ERROR_HANDLE), text.data(), text.size());
    } else if (word == "pieces") {
      const long n = number();
      if (n > 0 && DecodeQuoted(line, pos, text)) {
        for (size_t i = 0; i < text.size(); i += static_cast<size_t>(n)) Print(text.substr(i, n));
      }
    } else if (word == "pause") {
      ::Sleep(static_cast<DWORD>(number()));
    } else if (word == "wait-download") {
      long limit = number();
      if (limit <= 0) limit = inv.bootTimeoutMs;
      if (!simDir.empty()) {
        const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(limit);
        while (!InDownloadMode(simDir)) {
          if (::GetTickCount64() > end) {
            Print("USB Boot Timeout: no device on USB1\r\n");
            return 1;
          }
          ::Sleep(20);
        }
      }
    } else if (word == "wait-file") {
      const long limit = number();
      if (DecodeQuoted(line, pos, text)) {
        const std::wstring path(text.begin(), text.end());
        const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(limit > 0 ? limit : 0);
        while (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES && ::GetTickCount64() < end) ::Sleep(20);
      }
    } else if (word == "flash") {
      std::string version;
      if (!DecodeQuoted(line, pos, version)) version = VersionFromLoadMap(inv.container);
      if (version.empty()) {
        Print("Error: cannot read the firmware image\r\n");
        return 2;
      }
      // Written aside and renamed, so the module never reads it half written.
      if (!simDir.empty() && WriteAllFile(simDir + L"\\flash.tmp", version + "\n")) {
        ::MoveFileExW((simDir + L"\\flash.tmp").c_str(), (simDir + L"\\flash").c_str(), MOVEFILE_REPLACE_EXISTING);
      }
    } else if (word == "interrupt") {
      if (!simDir.empty() && WriteAllFile(simDir + L"\\interrupted.tmp", "interrupted\n")) {
        ::MoveFileExW((simDir + L"\\interrupted.tmp").c_str(), (simDir + L"\\interrupted").c_str(),
                      MOVEFILE_REPLACE_EXISTING);
      }
    } else if (word == "flood") {
      const long total = number();
      const long low = number();
      const long high = number();
      if (total > 0 && low > 0 && high >= low && DecodeQuoted(line, pos, text) && !text.empty()) {
        std::string block;
        while (block.size() < static_cast<size_t>(high) + text.size()) block += text;
        long done = 0;
        long size = low;
        while (done < total) {
          const long n = size < total - done ? size : total - done;
          const size_t offset = static_cast<size_t>(done) % text.size();
          Print(block.substr(offset, static_cast<size_t>(n)));
          done += n;
          size = size == high ? low : size + 1;
        }
      }
    } else if (word == "crash") {
      *static_cast<volatile int*>(nullptr) = 1;
    } else if (word == "hang") {
      ::Sleep(INFINITE);
    } else if (word == "exit") {
      return static_cast<int>(number());
    }
  }
  return 0;
}

}  // namespace

static std::string Utf8(const std::wstring& text) {
  std::string utf8(
      static_cast<size_t>(::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &utf8[0], static_cast<int>(utf8.size()), nullptr, nullptr);
  utf8.pop_back();
  return utf8;
}

int main() {
  standin::RecordChildStart(L"DownloadTool");
  const std::wstring commandLine = ::GetCommandLineW();
  const std::wstring record = Env(L"Q760_DOWNLOAD_TOOL_RECORD");
  if (!record.empty()) WriteAllFile(record, Utf8(commandLine));
  const std::wstring folderRecord = Env(L"Q760_DOWNLOAD_TOOL_FOLDER_RECORD");
  if (!folderRecord.empty()) {
    wchar_t folder[MAX_PATH * 2] = {};
    ::GetCurrentDirectoryW(MAX_PATH * 2, folder);
    WriteAllFile(folderRecord, Utf8(folder));
  }
  std::string script = kNormalRun;
  const std::wstring scriptPath = Env(L"Q760_DOWNLOAD_TOOL_SCRIPT");
  if (!scriptPath.empty() && !ReadAll(scriptPath, script)) {
    Print("Error: no script\r\n");
    return 3;
  }
  return Run(script, ParseCommandLine(commandLine), Env(L"Q760_SIM_MODULE_DIR"));
}
