#include "testkit/e2e_machine.h"

namespace q760::testkit {

void AttachSimpleModule() {}

}  // namespace q760::testkit
