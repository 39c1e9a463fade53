#pragma once

// What the string table holds and where each text shows, without windows.h:
// the texts each control of the main window can show (the layout tests
// measure every one of them in every language; the window shows a posted
// status text only when it is one of the status line's), the texts of the
// boxes, the patterns' filling and the reading of a string-table block.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/texts/text_ids.h"

namespace q760 {

using TextId = unsigned;

// A control of the main window (app/window/resource_ids.h) and every table
// text it can show. `shown` is false for the controls that stay hidden all
// the time. A text with "%1" is a pattern: the control shows it filled in
// (the identity lines with module values, the percentage, an error number).
struct ControlTexts {
  int control;
  bool shown;
  std::vector<TextId> texts;
};
const std::vector<ControlTexts>& WindowControlTexts();
// The texts of one control; empty for a control without table texts (the
// pictures, the progress bar) or an unknown ID.
std::vector<TextId> TextsOfControl(int control);

// Table texts outside the main window's controls: the message boxes (caption
// and text) and the accessible names.
const std::vector<TextId>& BoxTexts();
const std::vector<TextId>& AccessibleNameTexts();
// Every ID of the table, each once.
std::vector<TextId> AllTexts();

// True when `id` is one of the status line's fixed texts (the patterns
// excepted: their filled-in texts are set directly, never posted).
bool IsStatusLineText(std::intptr_t id);

// `pattern` with "%1" to "%9" replaced by values[0] to values[8]; any other
// '%' stays as it is, and the values are not looked into.
std::wstring FillIn(std::wstring_view pattern, std::initializer_list<std::wstring_view> values);

// Text `index` (0 to 15) of a string-table block: 16 counted UTF-16 strings
// one after the other. Nothing when the block ends early; an empty text is
// one the block does not hold.
std::optional<std::wstring> StringFromBlock(const std::uint16_t* words, size_t count, unsigned index);

}  // namespace q760
