#pragma once

// The window's language and its texts from the program's string table.
//
// The language is chosen once, from the user's Windows user-interface
// language: German when its primary language is German, English for every
// other. Texts are found by that explicit language in the program's own
// resources, not through the resource loader's list of languages (which
// would follow the thread's and the system's languages too); a text the
// chosen language lacks is the English one.

#include <windows.h>

#include <string>

#include "app/texts/text_catalog.h"

namespace q760 {

// The language the window speaks, as the string table is tagged with it:
// MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN) or MAKELANGID(LANG_ENGLISH,
// SUBLANG_ENGLISH_US). Decided on first use.
LANGID UiLanguage();
// The table language for a user-interface language (the rule above).
LANGID TableLanguageFor(LANGID userInterfaceLanguage);

// Text `id` in the window's language. Valid for the life of the process;
// callable from any thread. Empty for an ID the table does not hold.
const wchar_t* UiText(TextId id);
// Pattern `id` in the window's language, filled in (FillIn).
std::wstring UiText(TextId id, std::initializer_list<std::wstring_view> values);

// Text `id` exactly as the table holds it in `language` (no fallback);
// nothing when that language's table lacks it. For tests and tools.
std::optional<std::wstring> TableText(TextId id, LANGID language);

}  // namespace q760
