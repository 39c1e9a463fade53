#pragma once

// Shared between the stand-in Mobile Broadband service (the DLL) and the
// tests that drive it. The scenario lives in the registry of the test's
// prefix under kScenarioKey (HKEY_CURRENT_USER), read afresh on every call,
// so a test changes it between steps; the stand-in writes what it was asked
// to do into kJournalPath, one line per event.
//
// Scenario values:
//   Interfaces   DWORD  number of interfaces listed (default 1)
//   Command      DWORD  how commands end by default (CommandBehaviour)
//   OpenSession  DWORD  0 completes the session opening, 1 never completes it
//   SessionAnswers DWORD how session openings and closings complete
//                       (SessionBehaviour; default SessionsAnswer)
//   OpenSessions DWORD  bit i: interface i has a command session open
//                       (set it beforehand for "a session left open")
//   ListingNeverReturns DWORD 1: GetInterfaces journals the listing, then
//                       never returns
//   Advise       DWORD  1: subscribing fails with E_FAIL
//   Unadvise     DWORD  1: unsubscribing fails with E_FAIL
//   LateAnswerMs DWORD  how long after the call a LateAnswer comes
//                       (default kLateAnswerMs)
//   Port         SZ     COM port of a simulated module that answers commands
//                       which have no scripted reply
//   Replies\<EscapedCommand>    BINARY  the whole response payload to send
//   Behaviour\<EscapedCommand>  DWORD   CommandBehaviour for that command

#include <string>

namespace mbnstandin {

inline constexpr wchar_t kScenarioKey[] = L"Software\\Q760Test\\MbnStandin";
inline constexpr wchar_t kJournalPath[] = L"C:\\mbn_standin_journal.txt";
inline constexpr wchar_t kServiceId[] = L"{ffffffff-abca-4b11-a4e2-f2fc87f94488}";

inline constexpr unsigned long kLateAnswerMs = 3300;

enum CommandBehaviour : unsigned long {
  Answer = 0,          // complete with S_OK and the reply
  NeverComplete = 1,   // accept, never send the completion
  FailSetCommand = 2,  // SetCommand returns E_FAIL
  FailureStatus = 3,   // complete with a failure status and no payload
  LateAnswer = 4,      // answer LateAnswerMs after the call, beyond the caller's
                       // wait; journals "set_command_delivered" once the
                       // subscriber's handler has returned
  StrayAnswersFirst = 5,  // before the answer: one to another request ID and
                          // one from another device service, both kStrayReply
  NeverReturns = 6,       // SetCommand journals the command, then never returns
                          // (a service hung in the call)
};

enum SessionBehaviour : unsigned long {
  SessionsAnswer = 0,          // each opening and closing completes at once
  SessionStraysFirst = 1,      // before each completion: one to another request
                               // ID and one from another device service
  SessionOpensLate = 2,        // the opening completes LateAnswerMs after the call
};

inline constexpr char kStrayReply[] = "\r\nSTRAY\r\n\r\nOK\r\n";

// Command bytes as a registry value name or journal field: printable ASCII
// as it stands (backslash doubled), everything else as \xNN.
inline std::wstring Escape(const std::string& bytes) {
  static const char hex[] = "0123456789ABCDEF";
  std::wstring out;
  for (unsigned char c : bytes) {
    if (c == '\\') {
      out += L"\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<wchar_t>(c);
    } else {
      out += L"\\x";
      out += static_cast<wchar_t>(hex[c >> 4]);
      out += static_cast<wchar_t>(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace mbnstandin
