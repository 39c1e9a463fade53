#include "firmware/fls_head.h"

#include <gtest/gtest.h>

#include <string>

namespace q760 {
namespace {

// The 60 header bytes as read: module ID field (20) then version field (40).
std::string Head(const std::string& moduleField, const std::string& versionField) {
  std::string head = moduleField;
  head.resize(kFlsModuleIdWidth, '\0');
  head += versionField;
  head.resize(kFlsHeadSize, '\0');
  return head;
}

struct HeadCase {
  const char* what;
  std::string bytes;
  size_t count;  // bytes actually read at the header's offset
  std::string moduleId;
  std::string version;
};

TEST(FlsHead, FieldsEndAtTheirFirstNulOrTheirWidth) {
  const std::string forty = "81.20.0104.00_T01_THE.FORTY.CHARACTERS.X";
  const std::string twenty = "Q760-ABCDEFGHIJKLMNO";
  const HeadCase cases[] = {
      {"usual", Head("Q760", "81.20.0104.00"), kFlsHeadSize, "Q760", "81.20.0104.00"},
      {"bytes after a NUL inside a field are ignored", Head(std::string("Q760\0junk", 9), std::string("1.2\0zz", 6)),
       kFlsHeadSize, "Q760", "1.2"},
      {"module ID of full width runs into nothing", Head(twenty, "V"), kFlsHeadSize, twenty, "V"},
      {"version of 40 characters with no NUL", Head("Q760", forty), kFlsHeadSize, "Q760", forty},
      {"both fields full", twenty + forty, kFlsHeadSize, twenty, forty},
      {"empty fields", Head("", ""), kFlsHeadSize, "", ""},
      // A short file: what could not be read counts as NUL, whatever the
      // buffer held.
      {"file ends inside the module ID", Head("Q760-LONGNAME", "81.20"), 4, "Q760", ""},
      {"file ends inside the version", Head("Q760", "81.20.0104.00"), 25, "Q760", "81.20"},
      {"file ends before the header", Head("Q760", "81.20"), 0, "", ""},
  };
  for (const HeadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const FlsHeadText text = ParseFlsHead(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.count);
    EXPECT_EQ(text.moduleId, c.moduleId);
    EXPECT_EQ(text.version, c.version);
  }
}

TEST(FlsHead, LoadMapIsNamedWithBothFragmentsInTheirCase) {
  const struct {
    const wchar_t* name;
    bool loadMap;
  } cases[] = {
      {L"Q760_LoadMap0_system.bin", true},
      {L"LoadMap0.Q760", true},
      {L"xQ760yLoadMap0z", true},
      {L"q760_LoadMap0_system.bin", false},
      {L"Q760_loadmap0_system.bin", false},
      {L"Q760_LoadMap1_system.bin", false},
      {L"Q760_system.bin", false},
      {L"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsLoadMapName(c.name), c.loadMap) << "case " << (&c - cases);
  }
}

}  // namespace
}  // namespace q760
