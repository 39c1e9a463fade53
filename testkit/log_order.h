#pragma once

// A GoogleTest check on a log's messages; for test programs only (the
// testkit library itself does not link GoogleTest).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace q760::testkit {

// The messages, in this order, each somewhere after the one before. On a
// failure the whole log is printed.
inline ::testing::AssertionResult InOrder(const std::vector<std::string>& lines,
                                          const std::vector<std::string>& wanted) {
  size_t from = 0;
  for (const auto& line : wanted) {
    const auto it = std::find(lines.begin() + static_cast<long>(from), lines.end(), line);
    if (it == lines.end()) {
      auto failure = ::testing::AssertionFailure() << "missing, or out of order: \"" << line << "\"; the log:\n";
      for (const auto& logged : lines) failure << "  " << logged << "\n";
      return failure;
    }
    from = static_cast<size_t>(it - lines.begin()) + 1;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace q760::testkit
