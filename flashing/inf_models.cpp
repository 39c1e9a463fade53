#include "flashing/inf_models.h"

#include <map>

namespace q760 {
namespace {

// INF keywords, section names and hardware IDs are ASCII and compared
// without regard to case; other characters stand for themselves.
wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

std::wstring Folded(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = FoldAscii(c);
  return out;
}

bool EqualsFolded(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\f' || c == L'\v'; }

std::wstring_view Trimmed(std::wstring_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A field without its quotes: "a,b" is a,b and a doubled quote inside
// quotes is one quote character.
std::wstring Unquoted(std::wstring_view field) {
  std::wstring out;
  bool quoted = false;
  for (size_t i = 0; i < field.size(); ++i) {
    const wchar_t c = field[i];
    if (c != L'"') {
      out.push_back(c);
    } else if (quoted && i + 1 < field.size() && field[i + 1] == L'"') {
      out.push_back(L'"');
      ++i;
    } else {
      quoted = !quoted;
    }
  }
  return out;
}

// Splits at `separator` outside quotes, at most `maxParts` parts (the last
// one keeps the rest); 0 means no limit.
std::vector<std::wstring_view> SplitOutsideQuotes(std::wstring_view text, wchar_t separator, size_t maxParts = 0) {
  std::vector<std::wstring_view> parts;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'"') {
      quoted = !quoted;
    } else if (text[i] == separator && !quoted && (maxParts == 0 || parts.size() + 1 < maxParts)) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(text.substr(start));
  return parts;
}

struct InfLine {
  bool hasKey = false;
  std::wstring key;
  std::vector<std::wstring> fields;  // trimmed, without quotes
};

struct Inf {
  std::map<std::wstring, std::vector<InfLine>> sections;  // by folded name; repeated sections add up
  std::map<std::wstring, std::wstring> strings;           // [Strings], by folded key

  const std::vector<InfLine>* Section(std::wstring_view name) const {
    const auto found = sections.find(Folded(name));
    return found == sections.end() ? nullptr : &found->second;
  }

  // %key% replaced by its [Strings] value, "%%" by one percent sign; an
  // unknown key stays as written. Values are not expanded again.
  std::wstring Substituted(const std::wstring& text) const {
    std::wstring out;
    size_t pos = 0;
    while (pos < text.size()) {
      const size_t open = text.find(L'%', pos);
      if (open == std::wstring::npos) break;
      const size_t close = text.find(L'%', open + 1);
      if (close == std::wstring::npos) break;
      out.append(text, pos, open - pos);
      const std::wstring key = text.substr(open + 1, close - open - 1);
      if (key.empty()) {
        out.push_back(L'%');
      } else {
        const auto value = strings.find(Folded(key));
        out += value == strings.end() ? L"%" + key + L"%" : value->second;
      }
      pos = close + 1;
    }
    out.append(text, pos, std::wstring::npos);
    return out;
  }
};

// The line up to a semicolon outside quotes.
std::wstring_view WithoutComment(std::wstring_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == L'"') quoted = !quoted;
    if (line[i] == L';' && !quoted) return line.substr(0, i);
  }
  return line;
}

InfLine ParseLine(std::wstring_view line) {
  InfLine parsed;
  std::wstring_view values = line;
  const auto keyAndRest = SplitOutsideQuotes(line, L'=', 2);
  if (keyAndRest.size() == 2) {
    parsed.hasKey = true;
    parsed.key = Unquoted(Trimmed(keyAndRest[0]));
    values = keyAndRest[1];
  }
  for (std::wstring_view field : SplitOutsideQuotes(values, L',')) parsed.fields.push_back(Unquoted(Trimmed(field)));
  return parsed;
}

Inf ParseInf(std::wstring_view text) {
  Inf inf;
  std::vector<InfLine>* current = nullptr;
  std::wstring logical;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find(L'\n', pos);
    if (end == std::wstring_view::npos) end = text.size();
    std::wstring_view physical = Trimmed(WithoutComment(text.substr(pos, end - pos)));
    pos = end + 1;
    // A backslash at the end of a line carries it on to the next one.
    if (!physical.empty() && physical.back() == L'\\' && pos <= text.size()) {
      physical.remove_suffix(1);
      logical.append(physical);
      continue;
    }
    logical.append(physical);
    const std::wstring_view line = Trimmed(logical);
    if (!line.empty() && line.front() == L'[') {
      // A header without its closing bracket opens no section: what follows
      // belongs nowhere until the next good header.
      const size_t close = line.find(L']');
      current = close == std::wstring_view::npos ? nullptr : &inf.sections[Folded(Trimmed(line.substr(1, close - 1)))];
    } else if (!line.empty() && current != nullptr) {
      current->push_back(ParseLine(line));
    }
    logical.clear();
  }
  if (const auto* strings = inf.Section(L"Strings")) {
    for (const InfLine& line : *strings) {
      if (!line.hasKey || line.fields.empty()) continue;
      std::wstring value = line.fields[0];
      for (size_t i = 1; i < line.fields.size(); ++i) value += L"," + line.fields[i];
      inf.strings.emplace(Folded(line.key), value);
    }
  }
  return inf;
}

// The models sections one [Manufacturer] entry names for `architecture`.
std::vector<std::wstring> ModelsSections(const Inf& inf, const InfLine& entry, std::wstring_view architecture) {
  std::vector<std::wstring> names;
  if (entry.fields.empty()) return names;
  // "%Maker%=Models,NTamd64" names its section after the equals sign; a
  // bare "Maker" line is itself the section's name.
  const std::wstring named = inf.Substituted(entry.fields[0]);
  const std::wstring base(Trimmed(named));
  if (base.empty()) return names;
  const bool x86 = EqualsFolded(architecture, L"x86");
  for (size_t i = 1; i < entry.fields.size(); ++i) {
    const std::wstring& decoration = entry.fields[i];
    if (decoration.size() < 2 || !EqualsFolded(decoration.substr(0, 2), L"nt")) continue;
    const std::wstring_view rest = std::wstring_view(decoration).substr(2);
    const std::wstring_view platform = rest.substr(0, rest.find(L'.'));
    if (EqualsFolded(platform, architecture) || (platform.empty() && x86)) names.push_back(base + L"." + decoration);
  }
  if (names.empty() && x86) names.push_back(base);
  return names;
}

}  // namespace

std::wstring InfText(std::string_view bytes) {
  std::wstring text;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
    const bool littleEndian = byte(0) == 0xFF;
    text.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const unsigned unit = littleEndian ? (byte(i) | (byte(i + 1) << 8)) : ((byte(i) << 8) | byte(i + 1));
      text.push_back(static_cast<wchar_t>(unit));
    }
    return text;
  }
  size_t start = 0;
  if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) start = 3;
  text.reserve(bytes.size() - start);
  for (size_t i = start; i < bytes.size(); ++i) text.push_back(static_cast<wchar_t>(byte(i)));
  return text;
}

std::wstring InfArchitecture(unsigned processorArchitecture) {
  switch (processorArchitecture) {
    case 0: return L"x86";
    case 5: return L"arm";
    case 6: return L"ia64";
    case 9: return L"amd64";
    case 12: return L"arm64";
    default: return std::wstring();
  }
}

std::vector<std::wstring> InfHardwareIds(std::wstring_view infText, std::wstring_view architecture) {
  std::vector<std::wstring> ids;
  if (architecture.empty()) return ids;
  const Inf inf = ParseInf(infText);
  const std::vector<InfLine>* manufacturers = inf.Section(L"Manufacturer");
  if (manufacturers == nullptr) return ids;
  for (const InfLine& entry : *manufacturers) {
    for (const std::wstring& name : ModelsSections(inf, entry, architecture)) {
      const std::vector<InfLine>* models = inf.Section(name);
      if (models == nullptr) continue;
      for (const InfLine& model : *models) {
        // "description = install-section, hardware-id, compatible-id, ..."
        if (!model.hasKey || model.fields.size() < 2) continue;
        const std::wstring substituted = inf.Substituted(model.fields[1]);
        const std::wstring id(Trimmed(substituted));
        if (id.empty()) continue;
        bool known = false;
        for (const std::wstring& seen : ids) known = known || EqualsFolded(seen, id);
        if (!known) ids.push_back(id);
      }
    }
  }
  return ids;
}

}  // namespace q760
