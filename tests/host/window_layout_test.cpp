#include "app/window/window_layout.h"

#include <gtest/gtest.h>

namespace q760 {
namespace {

TEST(WindowLayout, FontScalingTruncatesTowardZero) {
  struct Case {
    FontSize in;
    long num, den;
    FontSize out;
  };
  const Case cases[] = {
      {{-13, 0, 400}, 5, 4, {-16, 0, 500}},  // -65/4 = -16.25 -> -16, not -17
      {{-13, 0, 400}, 7, 6, {-15, 0, 466}},  // -91/6 = -15.17 -> -15; 2800/6 = 466.7 -> 466
      {{-11, 5, 700}, 5, 4, {-13, 6, 875}},
      {{-11, 5, 700}, 7, 6, {-12, 5, 816}},
      {{16, 0, 0}, 7, 6, {18, 0, 0}},        // a positive (cell) height
      {{-1, -1, 1}, 5, 4, {-1, -1, 1}},
  };
  for (const Case& c : cases) {
    const FontSize got = ScaleFont(c.in, c.num, c.den);
    EXPECT_EQ(got.height, c.out.height) << c.in.height << "*" << c.num << "/" << c.den;
    EXPECT_EQ(got.width, c.out.width) << c.in.width;
    EXPECT_EQ(got.weight, c.out.weight) << c.in.weight;
  }
}

TEST(WindowLayout, PicturePlacesFromOuterWidth) {
  // The real window: 322 dialog units at 10 pt are about 650 px outside.
  EXPECT_EQ(CenteredBarLeft(650, 525), 62);
  EXPECT_EQ(CenteredBarLeft(651, 525), 63);
  EXPECT_EQ(NoticePictureLeft(651, 168), 225);
  EXPECT_EQ(FooterPictureLeft(651, 184), 397);
  // A control wider than the window: the division still truncates toward
  // zero (-1, not -2), as the window always placed it.
  EXPECT_EQ(CenteredBarLeft(522, 525), -1);
  EXPECT_EQ(NoticePictureLeft(160, 168), -20);
}

TEST(WindowLayout, LogButtonTogglesHeight) {
  EXPECT_EQ(LogButtonWindowSize(301).height, 200);
  EXPECT_EQ(LogButtonWindowSize(450).height, 200);
  EXPECT_EQ(LogButtonWindowSize(300).height, 450);
  EXPECT_EQ(LogButtonWindowSize(200).height, 450);
  EXPECT_EQ(LogButtonWindowSize(200).width, 580);
  EXPECT_EQ(LogButtonWindowSize(450).width, 580);
}

}  // namespace
}  // namespace q760
