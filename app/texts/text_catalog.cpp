#include "app/texts/text_catalog.h"

#include <algorithm>

#include "app/window/resource_ids.h"

namespace q760 {
namespace {

const std::vector<TextId> kStatusLine = {
    IDS_STATUS_INITIALIZING,        IDS_STATUS_NO_BASE_FOLDER,        IDS_STATUS_NO_CARRIED_VERSION,
    IDS_STATUS_NO_FLS_FILE,         IDS_STATUS_NOT_VALID_DEVICE,      IDS_STATUS_CAN_NOT_OPEN_DEVICE,
    IDS_STATUS_INSTALL_DRIVER,      IDS_STATUS_CREATE_PIPE,           IDS_STATUS_CREATE_PIPE_FAILED,
    IDS_STATUS_PROCESS_START,       IDS_STATUS_RESTARTING_MODULE,     IDS_STATUS_RESTART_MODULE_SUCCESS,
    IDS_STATUS_RESTART_MODULE_FAIL, IDS_STATUS_RESET_NO_DEVICE,       IDS_STATUS_SYNCHRONIZED,
    IDS_STATUS_DOWNLOADING,         IDS_STATUS_DOWNLOAD_SUCCESS,      IDS_STATUS_DOWNLOAD_FINISHED,
    IDS_STATUS_VERIFY_DEVICE,       IDS_STATUS_RESTART_TIMEOUT,       IDS_STATUS_SEND_DATA_FAIL,
    IDS_STATUS_DOWNLOAD_FAIL,       IDS_STATUS_VERIFY_OK,             IDS_STATUS_VERIFY_FAIL,
    IDS_STATUS_VERIFY_NO_DEVICE,    IDS_STATUS_FUNCTION_NOT_BACK,
};
const std::vector<TextId> kStatusLinePatterns = {IDS_STATUS_DOWNLOADING_PERCENT, IDS_STATUS_TOOL_START_FAILED};

std::vector<TextId> Join(const std::vector<TextId>& a, const std::vector<TextId>& b) {
  std::vector<TextId> all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

}  // namespace

const std::vector<ControlTexts>& WindowControlTexts() {
  static const std::vector<ControlTexts> kControls = {
      {IDC_SLOGAN, true, {IDS_SLOGAN, IDS_SLOGAN_UP_TO_DATE}},
      {IDC_STATUS_LINE, true, Join(kStatusLine, kStatusLinePatterns)},
      {IDC_OUTPUT_BOX, true, {IDS_OUTPUT_TRIMMED, IDS_OUTPUT_FUNCTION_NOT_BACK}},
      {IDC_PROGRESS_LABEL, true, {IDS_PROGRESS_LABEL}},
      {IDC_LOG_BUTTON, false, {IDS_LOG_BUTTON}},
      {IDC_MODULE_ID, true, {IDS_MODULE_ID_EMPTY, IDS_MODULE_ID_LINE}},
      {IDC_FW_VERSION, true, {IDS_FW_VERSION_EMPTY, IDS_FW_VERSION_LINE}},
      {IDC_FLS_MODULE_ID, true, {IDS_FLS_MODULE_ID_EMPTY, IDS_FLS_MODULE_ID_LINE}},
      {IDC_FLS_VERSION, true, {IDS_FLS_VERSION_EMPTY, IDS_FLS_VERSION_LINE}},
      {IDC_IMEI_HIDDEN, false, {IDS_IMEI_HIDDEN_EMPTY, IDS_IMEI_LINE}},
      {IDC_UPGRADE, false, {IDS_UPGRADE_BUTTON}},
      {IDC_NEXT, true, {IDS_NEXT_BUTTON}},
      {IDC_CANCEL_BUTTON, true, {IDS_CANCEL_BUTTON}},
      {IDC_NOTICE_BOX,
       true,
       {IDS_NOTICE_WARNING, IDS_NOTICE_AC_POWER, IDS_NOTICE_BATTERY_LOW, IDS_NOTICE_RECOVERY,
        IDS_NOTICE_INTERRUPTED}},
      {IDC_IMEI, true, {IDS_IMEI_EMPTY, IDS_IMEI_LINE}},
  };
  return kControls;
}

std::vector<TextId> TextsOfControl(int control) {
  for (const ControlTexts& entry : WindowControlTexts()) {
    if (entry.control == control) return entry.texts;
  }
  return {};
}

const std::vector<TextId>& BoxTexts() {
  static const std::vector<TextId> kBoxes = {IDS_BOX_ELEVATION_DECLINED, IDS_BOX_HANDSHAKE_CAPTION,
                                             IDS_BOX_HANDSHAKE_NO_EVENT, IDS_BOX_HANDSHAKE_TIMEOUT,
                                             IDS_BOX_HANDSHAKE_DONE};
  return kBoxes;
}

const std::vector<TextId>& AccessibleNameTexts() {
  static const std::vector<TextId> kNames = {IDS_NAME_OUTPUT_BOX, IDS_NAME_PROGRESS, IDS_NAME_STATUS_LINE,
                                             IDS_NAME_NOTICE_BOX};
  return kNames;
}

std::vector<TextId> AllTexts() {
  // The values that only go into patterns.
  std::vector<TextId> all = {IDS_UNKNOWN, IDS_UNKNOWN_DOWNLOAD_MODE, IDS_UNKNOWN_VERSION};
  for (const ControlTexts& entry : WindowControlTexts()) all.insert(all.end(), entry.texts.begin(), entry.texts.end());
  all.insert(all.end(), BoxTexts().begin(), BoxTexts().end());
  all.insert(all.end(), AccessibleNameTexts().begin(), AccessibleNameTexts().end());
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  return all;
}

bool IsStatusLineText(std::intptr_t id) {
  return std::any_of(kStatusLine.begin(), kStatusLine.end(),
                     [id](TextId known) { return static_cast<std::intptr_t>(known) == id; });
}

std::wstring FillIn(std::wstring_view pattern, std::initializer_list<std::wstring_view> values) {
  std::wstring text;
  text.reserve(pattern.size());
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == L'%' && i + 1 < pattern.size() && pattern[i + 1] >= L'1' && pattern[i + 1] <= L'9') {
      const size_t n = static_cast<size_t>(pattern[i + 1] - L'1');
      if (n < values.size()) {
        text.append(*(values.begin() + n));
        ++i;
        continue;
      }
    }
    text.push_back(pattern[i]);
  }
  return text;
}

std::optional<std::wstring> StringFromBlock(const std::uint16_t* words, size_t count, unsigned index) {
  if (index > 15) return std::nullopt;
  size_t at = 0;
  for (unsigned i = 0;; ++i) {
    if (at >= count) return std::nullopt;
    const size_t length = words[at++];
    if (length > count - at) return std::nullopt;
    if (i == index) {
      std::wstring text(length, L'\0');
      for (size_t k = 0; k < length; ++k) text[k] = static_cast<wchar_t>(words[at + k]);
      return text;
    }
    at += length;
  }
}

}  // namespace q760
