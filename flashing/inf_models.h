#pragma once

// Which devices a driver package's INF serves: the hardware IDs of its
// models sections for one processor architecture. Read from the INF text
// itself, so a package that serves another flash-mode ID needs no change in
// the program. Portable: no windows.h; the INF arrives as the bytes the
// program carries.

#include <string>
#include <string_view>
#include <vector>

namespace q760 {

// The INF's text from its bytes: UTF-16 LE after its byte-order mark, UTF-8
// after its mark, otherwise one character per byte (the IDs and section
// names an INF holds are ASCII in any 8-bit code page).
std::wstring InfText(std::string_view bytes);

// The architecture word of a models-section decoration ("NTamd64") for a
// native processor architecture number as Windows reports it (0 x86,
// 5 arm, 6 ia64, 9 amd64, 12 arm64); empty for any other number.
std::wstring InfArchitecture(unsigned processorArchitecture);

// The hardware IDs that the INF's models sections for `architecture` (any
// letter case) name, each once (letter case ignored), in the order they
// appear. A models section counts when a [Manufacturer] entry names it with
// a decoration of this architecture ("NTamd64", "NTamd64.10.0", ...): every
// operating-system version of the architecture counts, since a device that
// any of them serves is a device of this package. Without such a decoration
// the undecorated section counts on x86 only (also "NT" and "NT.6.1", which
// name no architecture), as Windows does. Of each model line only its
// hardware ID counts (the field after the install section), not the
// compatible IDs, which are generic enough to match other devices.
// %strkey% tokens are replaced from [Strings]. Text that is no INF gives
// an empty list.
std::vector<std::wstring> InfHardwareIds(std::wstring_view infText, std::wstring_view architecture);

}  // namespace q760
