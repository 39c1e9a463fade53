#include "records/run_outcome.h"

namespace q760 {

OutcomeClass ClassifyExitCode(int code) {
  switch (code) {
    case 0:
    case 7:
    case 20:
    case 22:
      return OutcomeClass::Success;
    case 2:
    case 3:
    case 4:
    case 5:
    case 18:
    case 24:
      return OutcomeClass::Failure;
    default:
      return OutcomeClass::Retry;
  }
}

const char* OutcomeClassName(OutcomeClass outcome) {
  switch (outcome) {
    case OutcomeClass::Success:
      return "success";
    case OutcomeClass::Failure:
      return "failure";
    case OutcomeClass::Retry:
      break;
  }
  return "retry";
}

}  // namespace q760
