#pragma once

// What a run's exit code means to the software that manages many machines,
// as the exit-code table (records/exit_codes.h) has it. The deployment
// guide's advice column gives each code the same word; a host test holds
// the two in step.

#include "records/exit_codes.h"

namespace q760 {

// The class of the code's row; Retry for a number that is no exit code of
// the program.
OutcomeClass ClassifyExitCode(int code);

// The word fleet software reads (the result file's outcome, the first word
// of the guide's advice): "success", "retry" or "failure", which Attention
// is to it.
const char* OutcomeClassName(OutcomeClass outcome);

}  // namespace q760
