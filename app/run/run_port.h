#pragma once

// What the run shows and hands over, without knowing the window: the flow
// and its stage threads call these; WindowRunPort does them on the real
// window with the messages and control calls the program has always used,
// and a test may put any other implementation in its place.
//
// "Shown" operations are synchronous: done on the window before they
// return (a worker's call is carried to the window's thread). "Posted"
// operations only queue a message; the window does them later, in order.

#include <cstddef>
#include <string>

#include "app/texts/text_catalog.h"

namespace q760 {

enum class NextStage { Driver, Download, Finish };

class RunPort {
 public:
  virtual ~RunPort() = default;

  // Shown: one of the status line's texts of the string table (its ID).
  virtual void ShowStatus(TextId text) = 0;
  // Shown: a status text the run made from the table (a pattern filled in).
  virtual void ShowFilledStatus(const std::wstring& text) = 0;
  // Posted: one of the status line's texts of the string table (its ID).
  virtual void PostStatus(TextId text) = 0;
  // Posted: the window shows the run's module identity, or the carried
  // firmware's (and from then on counts the latter as ready).
  virtual void ShowModuleIdentity() = 0;
  virtual void ShowFirmwareIdentity() = 0;
  // Posted: "no device for verify" in the status line.
  virtual void ShowVerifyNoDevice() = 0;
  // Shown: the slogan says the module is up to date (and the taskbar button
  // stops showing progress). Only true once the module's version was read
  // back equal to the carried one; until then the slogan is neutral.
  virtual void ShowUpToDate() = 0;

  // Shown: the download view (status line emptied, progress 0 to 100 shown,
  // Upgrade disabled).
  virtual void ShowDownloadView() = 0;
  // Shown: the progress bar's position, the flash tool's percentage (the
  // taskbar button follows it).
  virtual void SetProgress(int position) = 0;
  // Shown: the update failed (the taskbar button says so); the run ends
  // after its pause. Reported by every failure once the update has started.
  virtual void ShowUpdateFailed() = 0;

  // Shown: the output box's limit, its length, `text` added at `end` (the
  // length just read), and its whole text replaced; each scrolls to the end.
  virtual void LimitOutput(size_t characters) = 0;
  virtual size_t OutputLength() = 0;
  virtual void AppendOutput(const std::wstring& text, size_t end) = 0;
  virtual void ReplaceOutput(const std::wstring& text) = 0;

  // Posted: the next stage's message.
  virtual void PostNextStage(NextStage stage) = 0;

  // Shown: Cancel enabled or not (while the flash tool runs, nobody may
  // leave).
  virtual void AllowLeaving(bool allowed) = 0;
};

}  // namespace q760
