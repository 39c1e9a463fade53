#include <windows.h>

#include "app/application.h"
#include "app/texts/ui_texts.h"
#include "support/handles.h"
#include "support/waits.h"

namespace q760 {
namespace {

constexpr const char* kHandshakeRequestEvent = "Global\\559097A2-C322-4626-804D-A7CC422F69FF";
constexpr const char* kHandshakeEndEvent = "Global\\03FD0B01-90C6-4384-8315-AFC7CC55B3A2";

}  // namespace

void StartupHandshake() {
  // Only what the signal and the wait need: the service may protect its
  // events against anything more, and this program asks for no more.
  UniqueHandle request(::OpenEventA(EVENT_MODIFY_STATE, FALSE, kHandshakeRequestEvent));
  UniqueHandle end(::OpenEventA(SYNCHRONIZE, FALSE, kHandshakeEndEvent));
  if (!request || !end) {
    ::MessageBoxW(nullptr, UiText(IDS_BOX_HANDSHAKE_NO_EVENT), UiText(IDS_BOX_HANDSHAKE_CAPTION), MB_OK);
    return;
  }
  ::SetEvent(request.get());
  if (::WaitForSingleObject(end.get(), kHandshakeWaitMs) == WAIT_TIMEOUT) {
    ::MessageBoxW(nullptr, UiText(IDS_BOX_HANDSHAKE_TIMEOUT), UiText(IDS_BOX_HANDSHAKE_CAPTION), MB_OK);
  } else {
    ::MessageBoxW(nullptr, UiText(IDS_BOX_HANDSHAKE_DONE), UiText(IDS_BOX_HANDSHAKE_CAPTION), MB_OK);
  }
}

}  // namespace q760
