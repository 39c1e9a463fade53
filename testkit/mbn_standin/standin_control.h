#pragma once

#include <string>
#include <vector>

#include "testkit/mbn_standin/standin_settings.h"

namespace q760::testkit {

// Test-side control of the stand-in Mobile Broadband service: registration
// under the real class IDs in this prefix, the scenario, and the journal of
// what the program asked of it.
class MbnStandin {
 public:
  struct Event {
    unsigned long long tick;
    std::string what;  // list_interfaces, open_session, close_session, set_command, advise, unadvise
    int interfaceIndex;
    std::string bytes;  // set_command: the command's bytes
  };

  // Registers the DLL for both managers (HKLM\Software\Classes\CLSID).
  static bool Register();
  // Removes both registrations: "no Mobile Broadband service".
  static void Unregister();
  // Default scenario (one interface, every command answered empty) and an
  // empty journal.
  static void Reset();

  static void SetValue(const wchar_t* name, unsigned long value);
  static void SetPort(const std::wstring& comPort);
  // The reply to `command`: the payload format of the real service, a 4-byte
  // little-endian length and then the text.
  static void SetReply(const std::string& command, const std::string& text);
  // The reply payload exactly as given.
  static void SetRawReply(const std::string& command, const std::string& payload);
  static void SetBehaviour(const std::string& command, mbnstandin::CommandBehaviour behaviour);

  static std::vector<Event> Journal();
  // The bytes of every command given to SetCommand, in order.
  static std::vector<std::string> Commands();
  static unsigned long OpenSessions();
};

}  // namespace q760::testkit
