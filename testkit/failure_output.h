#pragma once

// What a failing end-to-end case leaves in CTest's output, so that its
// cause can be read from there: the program's log, the simulated module's
// trace and the companion service's journal (testkit/failure_output.cpp
// prints them when a case has failed). The simulated modules report here
// what they heard, also those that end before the case does.

#include <string>
#include <vector>

namespace q760::testkit {

// A simulated module's trace file: read at the case's end while the module
// runs; kept as it stood when the module ends earlier (its folder goes then).
void NoteRunningModuleTrace(const std::wstring& traceFile);
void NoteEndedModuleTrace(const std::wstring& traceFile, const std::string& trace);

// The traces of the modules of the case so far, each with its file's name;
// then forgets those of modules that have ended.
std::vector<std::pair<std::wstring, std::string>> TakeModuleTraces();

}  // namespace q760::testkit
