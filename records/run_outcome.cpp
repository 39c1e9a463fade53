#include "records/run_outcome.h"

namespace q760 {

OutcomeClass ClassifyExitCode(int code) {
  const ExitCodeRow* row = ExitCodeRowOf(code);
  return row != nullptr ? row->outcome : OutcomeClass::Retry;
}

const char* OutcomeClassName(OutcomeClass outcome) {
  switch (outcome) {
    case OutcomeClass::Success:
      return "success";
    case OutcomeClass::Failure:
    case OutcomeClass::Attention:
      return "failure";
    case OutcomeClass::Retry:
      break;
  }
  return "retry";
}

}  // namespace q760
