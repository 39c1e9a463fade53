#include "records/run_outcome.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "doc_text.h"

namespace q760 {
namespace {

// The deployment guide's exit-code table: code -> the first word of its
// advice column.
std::map<int, std::string> DocumentedAdvice() {
  const std::string doc = ReadDoc("DEPLOYMENT.md");
  const size_t start = doc.find("## Exit codes");
  const size_t end = doc.find("\n## ", start + 1);
  std::istringstream table(doc.substr(start, end - start));
  const std::regex row(R"(^\| (\d+) \|.*\| \**(success|retry|failure)\b[^|]*\|\s*$)");
  std::map<int, std::string> advice;
  std::smatch match;
  for (std::string line; std::getline(table, line);) {
    if (std::regex_match(line, match, row)) advice[std::stoi(match[1])] = match[2];
  }
  return advice;
}

// The guide has a row for every code of the program's table, no other, each
// with the word of the code's class.
TEST(RunOutcome, EveryExitCodeIsClassedAsTheDeploymentGuideAdvises) {
  const std::map<int, std::string> advice = DocumentedAdvice();
  EXPECT_EQ(advice.size(), kExitCodeCount) << "one row per exit code";
  for (const ExitCodeRow& row : kExitCodeTable) {
    const int code = ToInt(row.code);
    ASSERT_EQ(advice.count(code), 1u) << "exit " << code << " (" << row.name << ") has no row in the guide";
    EXPECT_EQ(advice.at(code), OutcomeClassName(row.outcome)) << "exit " << code;
    EXPECT_EQ(ClassifyExitCode(code), row.outcome) << "exit " << code;
  }
}

// The return-code list a management tool gets pasted in.
TEST(RunOutcome, TheGuidesReturnCodeListIsTheSame) {
  const std::string doc = ReadDoc("DEPLOYMENT.md");
  const size_t heading = doc.find("### Return codes for management software");
  ASSERT_NE(heading, std::string::npos);
  const size_t start = doc.find("```json\n", heading) + 8;
  const size_t end = doc.find("```", start);
  const auto list = nlohmann::json::parse(doc.substr(start, end - start), nullptr, false);
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.size(), kExitCodeCount);
  for (const ExitCodeRow& row : kExitCodeTable) {
    const int code = ToInt(row.code);
    EXPECT_EQ(list[code]["returnCode"], code);
    EXPECT_EQ(list[code]["type"], OutcomeClassName(row.outcome)) << "exit " << code;
  }
}

TEST(RunOutcome, CodesOutsideTheTableAreRetried) {
  for (int code : {-1, static_cast<int>(kExitCodeCount), 100, 0x7FFFFFFF}) {
    EXPECT_EQ(ClassifyExitCode(code), OutcomeClass::Retry) << code;
  }
}

}  // namespace
}  // namespace q760
