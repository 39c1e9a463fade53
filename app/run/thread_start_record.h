#pragma once

namespace q760 {

class UpdateFlow;

// What a worker thread of the run is started with: allocated by the starter
// (new), released by the thread (delete) before it ends or exits. The flow
// starts such threads through its thread-start call
// (UpdateFlow::StartRecordThread), which releases the record itself when the
// thread cannot start.
struct ThreadStartRecord {
  UpdateFlow* flow;
};

}  // namespace q760
