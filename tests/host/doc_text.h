#pragma once

// The project's documents as the host tests compare them with the code:
// a document's text, one of its sections, and the rows of a table in it.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace q760 {

inline std::string ReadDoc(const char* name) {
  std::ifstream in(std::string(Q760_SOURCE_DIR) + "/docs/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// From `heading` (a whole "## ..." line) up to the next heading of level
// two; empty when the heading is missing.
inline std::string DocSection(const std::string& doc, const std::string& heading) {
  const size_t start = doc.find("\n" + heading + "\n");
  if (start == std::string::npos) return "";
  const size_t end = doc.find("\n## ", start + 1);
  return doc.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

// The cells of each row of the first table whose header row starts with
// "| `firstHeader` |", without the header and the rule under it.
inline std::vector<std::vector<std::string>> TableRows(const std::string& text, const std::string& firstHeader) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  bool inTable = false;
  for (std::string line; std::getline(lines, line);) {
    if (!inTable) {
      inTable = line.rfind("| " + firstHeader + " |", 0) == 0;
      if (inTable) std::getline(lines, line);  // the rule
      continue;
    }
    if (line.empty() || line[0] != '|') break;
    std::vector<std::string> cells;
    size_t at = 1;
    for (size_t bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1) {
      std::string cell = line.substr(at, bar - at);
      const size_t first = cell.find_first_not_of(' ');
      const size_t last = cell.find_last_not_of(' ');
      cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    }
    rows.push_back(cells);
  }
  return rows;
}

}  // namespace q760
