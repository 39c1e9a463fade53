// The simulated module: a native Linux program that plays the module's AT
// port behind a pseudo-terminal linked into a Wine prefix as a COM port.
// Usage and scenario format: docs/SIM_MODULE.md.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "scenario.h"

namespace {

using Clock = std::chrono::steady_clock;
using simmod::Action;

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

struct Options {
  std::string scenario;
  std::string port = "COM12";
  std::string prefix;
  std::string dir;
  long maxSeconds = 600;
};

void Usage() {
  std::fprintf(stderr,
               "usage: sim_module --dir DIR [--scenario FILE] [--port COMn] [--prefix WINEPREFIX]\n"
               "                  [--max-seconds N]\n");
}

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  out = all.str();
  return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& text) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
  }
  return ::rename(temp.c_str(), path.c_str()) == 0;
}

bool Exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\\') out += "\\\\";
    else if (c >= 0x20 && c < 0x7f) out += static_cast<char>(c);
    else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

class Module {
 public:
  Module(const Options& options, const simmod::Scenario& scenario) : opt_(options), sc_(scenario) {
    echo_ = sc_.SettingFlag("echo", true);
    version_ = sc_.Setting("version", "81.20.0103.05");
    std::string lower = options.port;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    link_ = options.prefix + "/dosdevices/" + lower;
    rng_ = static_cast<unsigned>(sc_.SettingNumber("seed", 12345));
  }

  ~Module() {
    UnlinkPort();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    if (trace_ != nullptr) std::fclose(trace_);
    if (rx_ != nullptr) std::fclose(rx_);
  }

  bool Start() {
    rx_ = std::fopen((opt_.dir + "/rx.bin").c_str(), "wb");
    trace_ = std::fopen((opt_.dir + "/trace.log").c_str(), "w");
    if (rx_ == nullptr || trace_ == nullptr) return Fail("cannot write into " + opt_.dir);
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return Fail("posix_openpt");
    const char* name = ::ptsname(master_);
    if (name == nullptr) return Fail("ptsname");
    slaveName_ = name;
    // Holding the slave side open keeps the master readable while the
    // program has the port closed (no EIO between its opens).
    slave_ = ::open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0) return Fail("open slave");
    // Make the terminal our own session's controlling terminal. Otherwise the
    // first session leader to open it without O_NOCTTY (the wineserver does)
    // adopts it, and gets the hang-up when we close the master on exit.
    if (::ioctl(slave_, TIOCSCTTY, 0) != 0) return Fail("TIOCSCTTY");
    termios raw{};
    ::tcgetattr(slave_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
    ::tcgetattr(master_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(master_, TCSANOW, &raw);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    if (!LinkPort()) return false;
    Trace("started: " + opt_.port + " -> " + slaveName_);
    // A module that an interrupted update left in download mode: no AT
    // port, until a flash tool flashes it (or `reset-silence` is over).
    if (sc_.Setting("start-mode", "normal") == "download") {
      EnterDownloadMode();
    } else {
      WriteMode("normal");
    }
    return true;
  }

  // Runs until asked to stop. Returns the process exit code.
  int Run() {
    const auto deadline = Clock::now() + std::chrono::seconds(opt_.maxSeconds);
    const std::string stopFile = opt_.dir + "/stop";
    const std::string dosdevices = opt_.prefix + "/dosdevices";
    while (!g_stop) {
      if (Exists(stopFile)) break;
      if (!Exists(dosdevices)) break;  // the prefix was removed under us
      if (Clock::now() > deadline) {
        Trace("lifetime over");
        break;
      }
      pollfd fd{master_, POLLIN, 0};
      const int ready = ::poll(&fd, 1, 10);
      if (ready > 0 && (fd.revents & POLLIN)) {
        char chunk[4096];
        const ssize_t got = ::read(master_, chunk, sizeof chunk);
        if (got > 0) Receive(std::string(chunk, static_cast<size_t>(got)));
      }
      Tick();
    }
    Trace("stopping");
    return 0;
  }

 private:
  bool Fail(const std::string& what) {
    std::fprintf(stderr, "sim_module: %s: %s\n", what.c_str(), std::strerror(errno));
    return false;
  }

  void Trace(const std::string& line) {
    if (trace_ == nullptr) return;
    std::fprintf(trace_, "%s\n", line.c_str());
    std::fflush(trace_);
  }

  bool LinkPort() {
    ::unlink(link_.c_str());
    if (::symlink(slaveName_.c_str(), link_.c_str()) != 0) return Fail("symlink " + link_);
    return true;
  }

  // Removes the link only while it still names our terminal.
  void UnlinkPort() {
    char target[256] = {};
    const ssize_t n = ::readlink(link_.c_str(), target, sizeof target - 1);
    if (n > 0 && slaveName_ == std::string(target, static_cast<size_t>(n))) ::unlink(link_.c_str());
  }

  void Receive(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), rx_);
    std::fflush(rx_);
    Trace("rx " + Printable(bytes));
    if (download_) return;  // a module in download mode hears nothing
    for (char c : bytes) {
      if (c != '\r') {
        // Line feeds and zero bytes between commands are noise to the parser.
        if (line_.empty() && (c == '\n' || c == '\0' || c == ' ')) continue;
        if (line_.size() < 4096) line_ += c;
        continue;
      }
      std::string command = line_;
      line_.clear();
      while (!command.empty() && (command.back() == ' ' || command.back() == '\0')) command.pop_back();
      if (command.empty()) continue;
      Command(command);
    }
  }

  void Command(const std::string& command) {
    const std::string key = simmod::Upper(command);
    const int occurrence = ++seen_[key];
    Trace("command " + Printable(command) + " #" + std::to_string(occurrence));
    if (echo_) Queue(command + "\r");
    const simmod::Rule* rule = sc_.RuleFor(key, occurrence);
    if (rule == nullptr) {
      Builtin(key);
      return;
    }
    for (const Action& action : rule->actions) {
      switch (action.kind) {
        case Action::Send: Queue(action.bytes); break;
        case Action::Pause: QueuePause(action.count); break;
        case Action::Default: Builtin(key); break;
        case Action::Error: Queue("\r\nERROR\r\n"); break;
        case Action::Reset: QueueReset(); break;
        case Action::Garbage: {
          std::string junk;
          for (long i = 0; i < action.count; ++i) {
            rng_ = rng_ * 1103515245u + 12345u;
            junk += static_cast<char>((rng_ >> 16) & 0xFF);
          }
          Queue(junk);
          break;
        }
      }
    }
  }

  void Builtin(const std::string& key) {
    const std::string ok = "\r\nOK\r\n";
    if (key == "AT") {
      Queue(ok);
    } else if (key == "ATE0" || key == "ATE1") {
      echo_ = key == "ATE1";
      Queue(ok);
    } else if (key == "AT+GMM") {
      Queue("\r\n+GMM: \"" + sc_.Setting("model", "Q760") + "\",\"LTE Module\"\r\n" + ok);
    } else if (key == "ATI8?" || key == "AT+GTPKGVER" || key == "ATI8") {
      Queue("\r\n+GTPKGVER: \"" + version_ + "\"\r\n" + ok);
    } else if (key == "AT+CGSN?") {
      Queue("\r\n+CGSN: \"" + sc_.Setting("imei", "864209040000017") + "\"\r\n" + ok);
    } else if (key == "AT+CFUN?") {
      Queue("\r\n+CFUN: " + FunctionAnswer("cfun", "1") + "\r\n" + ok);
    } else if (key == "AT+CPIN?") {
      const std::string sim = FunctionAnswer("cpin", "READY");
      Queue(sim == "none" ? std::string("\r\n+CME ERROR: 10\r\n") : "\r\n+CPIN: " + sim + "\r\n" + ok);
    } else if (key == "AT+CFUN=15" || key == "AT@XL1:SW_RESET()") {
      Queue(ok);
      QueueReset();
    } else {
      Queue("\r\nERROR\r\n");
    }
  }

  // The answer `name` ("cfun", "cpin") gives: NAME-after-flash from the
  // module's return after a flash on, for NAME-after-flash-ms milliseconds
  // or (without it) for good; NAME itself otherwise.
  std::string FunctionAnswer(const std::string& name, const std::string& fallback) const {
    const std::string after = sc_.Setting(name + "-after-flash", "");
    if (backAfterFlash_ && !after.empty()) {
      const long forMs = sc_.SettingNumber(name + "-after-flash-ms", -1);
      if (forMs < 0 || Clock::now() < backAt_ + std::chrono::milliseconds(forMs)) return after;
    }
    return sc_.Setting(name, fallback);
  }

  // Outgoing work runs in order; a pause delays everything queued after it.
  struct Step {
    enum Kind { Bytes, Pause, Reset } kind;
    std::string bytes;
    long ms = 0;
  };
  void Queue(const std::string& bytes) { steps_.push_back({Step::Bytes, bytes, 0}); }
  void QueuePause(long ms) { steps_.push_back({Step::Pause, "", ms}); }
  void QueueReset() { steps_.push_back({Step::Reset, "", 0}); }

  void Tick() {
    const auto now = Clock::now();
    if (download_) {
      TakeFlash(now);
      TakeInterruption();
      if (!downloadEndsKnown_ || now < downloadEnds_) return;
      LeaveDownloadMode();
    }
    while (!steps_.empty() && now >= busyUntil_) {
      Step step = steps_.front();
      steps_.pop_front();
      if (step.kind == Step::Pause) {
        busyUntil_ = now + std::chrono::milliseconds(step.ms);
      } else if (step.kind == Step::Reset) {
        EnterDownloadMode();
        return;
      } else {
        WriteAll(step.bytes);
      }
    }
  }

  void WriteAll(const std::string& bytes) {
    size_t done = 0;
    int spins = 0;
    while (done < bytes.size() && spins < 500) {
      const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else {
        ++spins;
        ::usleep(2000);
      }
    }
    Trace("tx " + Printable(bytes.substr(0, done)));
  }

  void EnterDownloadMode() {
    download_ = true;
    steps_.clear();
    line_.clear();
    flashed_.clear();
    // "never": the module stays in download mode until a flash tool flashes it.
    downloadEndsKnown_ = sc_.Setting("reset-silence", "") != "never";
    downloadEnds_ = Clock::now() + std::chrono::milliseconds(sc_.SettingNumber("reset-silence", 3000));
    ::unlink((opt_.dir + "/flash").c_str());
    ::unlink((opt_.dir + "/interrupted").c_str());
    // The module's USB function, and with it the COM port, goes away.
    if (sc_.SettingFlag("reset-port-gone", true)) UnlinkPort();
    WriteMode("download");
    Trace("download mode");
  }

  // A flash tool (testkit/standins/download_tool) writes the new version into
  // DIR/flash while the module is in download mode; the module then restarts
  // after `flash-return` ms ("never": it does not come back).
  void TakeFlash(Clock::time_point now) {
    const std::string file = opt_.dir + "/flash";
    std::string version;
    if (!ReadFile(file, version)) return;
    ::unlink(file.c_str());
    while (!version.empty() && std::isspace(static_cast<unsigned char>(version.back()))) version.pop_back();
    flashed_ = sc_.Setting("version-after-flash", version);
    const std::string back = sc_.Setting("flash-return", "1000");
    downloadEndsKnown_ = back != "never";
    downloadEnds_ = now + std::chrono::milliseconds(std::strtol(back.c_str(), nullptr, 10));
    Trace("flashed " + version + (downloadEndsKnown_ ? ", back in " + back + " ms" : ", never back"));
  }

  // A flash tool that stops half way through the write leaves
  // DIR/interrupted: the module holds no firmware it can start, so it stays
  // in download mode until a later flash, whatever `reset-silence` says.
  void TakeInterruption() {
    const std::string file = opt_.dir + "/interrupted";
    if (!Exists(file)) return;
    ::unlink(file.c_str());
    downloadEndsKnown_ = false;
    Trace("flash interrupted, stays in download mode until flashed");
  }

  void WriteMode(const std::string& mode) { WriteFileAtomically(opt_.dir + "/mode", mode + "\n"); }

  void LeaveDownloadMode() {
    download_ = false;
    if (!flashed_.empty()) {
      backAfterFlash_ = true;
      backAt_ = Clock::now();
    }
    std::string flashed;
    const std::string file = sc_.Setting("version-file", "");
    if (!flashed_.empty()) {
      version_ = flashed_;
    } else if (!file.empty() && ReadFile(file, flashed)) {
      while (!flashed.empty() && std::isspace(static_cast<unsigned char>(flashed.back()))) flashed.pop_back();
      version_ = flashed;
    } else {
      version_ = sc_.Setting("version-after-reset", version_);
    }
    // Drop what the program queued into the terminal while we were away.
    char sink[4096];
    while (::read(master_, sink, sizeof sink) > 0) {
    }
    // A port that went away takes with it what the module had sent and the
    // program had not read (the echo and OK of the reset command, which the
    // program does not wait for); a reopened one starts empty. Our terminal
    // outlives the "unplug", so its queue is emptied here.
    if (sc_.SettingFlag("reset-port-gone", true)) {
      int unread = 0;
      ::ioctl(slave_, FIONREAD, &unread);
      ::tcflush(slave_, TCIFLUSH);
      if (unread > 0) Trace("dropped " + std::to_string(unread) + " bytes the program had not read");
    }
    // Taken before the port is back, so nothing can have reached the module
    // in normal mode before this moment. A test measures the program's
    // search for the returned module from here.
    const std::string back = std::to_string(UnixMs());
    if (sc_.SettingFlag("reset-port-gone", true)) LinkPort();
    WriteMode("normal");
    WriteFileAtomically(opt_.dir + "/back", back + "\n");
    Trace("normal mode, version " + version_);
  }

  // Wall-clock milliseconds since 1970, the clock Wine's local time is made from.
  static long long UnixMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  Options opt_;
  const simmod::Scenario& sc_;
  std::string link_;
  std::string slaveName_;
  int master_ = -1;
  int slave_ = -1;
  FILE* rx_ = nullptr;
  FILE* trace_ = nullptr;
  bool echo_ = true;
  std::string version_;
  std::string line_;
  std::map<std::string, int> seen_;
  std::deque<Step> steps_;
  Clock::time_point busyUntil_{};
  bool download_ = false;
  bool downloadEndsKnown_ = true;
  Clock::time_point downloadEnds_{};
  std::string flashed_;  // the version a flash tool wrote during this download mode
  bool backAfterFlash_ = false;  // back in normal mode after a flash, since backAt_
  Clock::time_point backAt_{};
  unsigned rng_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (const char* prefix = std::getenv("WINEPREFIX")) opt.prefix = prefix;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--scenario") opt.scenario = value;
    else if (name == "--port") opt.port = value;
    else if (name == "--prefix") opt.prefix = value;
    else if (name == "--dir") opt.dir = value;
    else if (name == "--max-seconds") opt.maxSeconds = std::strtol(value.c_str(), nullptr, 10);
    else return Usage(), 2;
  }
  if (argc % 2 == 0 || opt.dir.empty() || opt.prefix.empty()) return Usage(), 2;

  simmod::Scenario scenario;
  if (!opt.scenario.empty()) {
    std::string text, error;
    if (!ReadFile(opt.scenario, text)) {
      std::fprintf(stderr, "sim_module: cannot read %s\n", opt.scenario.c_str());
      return 2;
    }
    if (!simmod::ParseScenario(text, scenario, error)) {
      std::fprintf(stderr, "sim_module: %s: %s\n", opt.scenario.c_str(), error.c_str());
      WriteFileAtomically(opt.dir + "/failed", error + "\n");
      return 2;
    }
  }

  // A session of our own, so that the terminal can be its controlling one.
  if (::setsid() < 0) {
    const pid_t child = ::fork();
    if (child < 0) return 1;
    if (child > 0) _exit(0);
    ::setsid();
  }

  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGHUP, SIG_IGN);

  const std::string pidFile = opt.dir + "/pid";
  const std::string readyFile = opt.dir + "/ready";
  int rc = 1;
  {
    Module module(opt, scenario);
    if (module.Start()) {
      WriteFileAtomically(pidFile, std::to_string(::getpid()) + "\n");
      WriteFileAtomically(readyFile, "ready\n");
      rc = module.Run();
    } else {
      WriteFileAtomically(opt.dir + "/failed", "start failed\n");
    }
  }
  ::unlink(readyFile.c_str());
  ::unlink(pidFile.c_str());  // last: its absence tells a waiting test we are gone
  return rc;
}
