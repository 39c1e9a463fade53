#pragma once

#include <windows.h>

#include <string>

namespace q760::testkit {

// Starts and stops the simulated module (testkit/sim_module, a Linux program)
// from inside Wine. It links a pseudo-terminal into this prefix as `port`
// and answers AT commands as the scenario text says (docs/SIM_MODULE.md).
// Everything it receives is kept byte for byte and can be read back.
class SimModule {
 public:
  SimModule() = default;
  // Stops the module and removes its working folder.
  ~SimModule();
  SimModule(const SimModule&) = delete;
  SimModule& operator=(const SimModule&) = delete;

  // Returns once the port is linked (true) or the module failed to start
  // (a module that was late to start is told to stop).
  bool Start(const std::string& scenario, const std::wstring& port = L"COM12");
  // Asks the module to end and waits until it has (true), removing its link.
  bool Stop();

  // Every byte received so far, in order.
  std::string Received() const;
  // The module's own account of what it heard and said (for failure messages).
  std::string Trace() const;
  // Waits until at least `size` bytes were received; false on time-out.
  bool WaitReceived(size_t size, DWORD timeoutMs) const;
  // The module's working folder (Windows path). A flash tool stand-in finds
  // the module through it: set it as the stand-ins' setting Q760_SIM_MODULE_DIR
  // (testkit/standins/standin_settings.h) before the product starts.
  const std::wstring& Dir() const { return dir_; }
  // "normal" or "download".
  std::string Mode() const;
  // When the module last came back from download mode to normal mode, just
  // before its port reappeared, in milliseconds of the local day like the
  // log's records (-1: it has not come back).
  long BackAtMs() const;

 private:
  std::wstring dir_;  // Windows path of the module's working folder
  bool running_ = false;
  // The module is known to have ended (or never ran), so its folder can go.
  bool ended_ = false;
};

}  // namespace q760::testkit
