#include "testkit/e2e_machine.h"

#include "testkit/device_nodes.h"

namespace q760::testkit {

void AttachSimpleModule() { AddDeviceNode(MakerModuleNode()); }

}  // namespace q760::testkit
