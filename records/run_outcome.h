#pragma once

// What a run's exit code means to the software that manages many machines.
// The classes are those of the deployment guide's advice column (its first
// word); a host test holds the two in step.

namespace q760 {

enum class OutcomeClass { Success, Retry, Failure };

// Success: the module runs the carried firmware (0, 7, 20), or a check found
// that it applies (22). Failure: running again unchanged will not help (2, 3,
// 4, 5, 18, and 24: the firmware was written, the module needs a person).
// Retry: every other code, 23 (an update to finish) among them.
OutcomeClass ClassifyExitCode(int code);

// "success", "retry" or "failure".
const char* OutcomeClassName(OutcomeClass outcome);

}  // namespace q760
