#include "app/window/window_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(WindowLayout, ArtworkVariantIsTheSmallestAtLeastAsTallAsTheBox) {
  const int heights[] = {49, 74, 98};  // the header drawn at 100, 150 and 200 %
  struct Case {
    int box;
    size_t variant;
  };
  const Case cases[] = {{10, 0}, {49, 0}, {50, 1}, {61, 1}, {74, 1}, {75, 2}, {98, 2}, {140, 2}};
  for (const Case& c : cases) EXPECT_EQ(PickArtworkVariant(heights, 3, c.box), c.variant) << c.box;
  const int one[] = {20};
  EXPECT_EQ(PickArtworkVariant(one, 1, 5), 0u);
  EXPECT_EQ(PickArtworkVariant(one, 1, 50), 0u);
}

TEST(WindowLayout, PictureFitsItsAreaKeepingItsShape) {
  struct Case {
    int pictureWidth, pictureHeight;
    PixelBox area;
    PictureAlign align;
    PixelBox want;
  };
  const Case cases[] = {
      // Header 241x49 in a wider box: height-limited, against the left edge.
      {241, 49, {0, 0, 600, 98}, PictureAlign::Left, {0, 0, 482, 98}},
      {241, 49, {0, 0, 600, 98}, PictureAlign::Centre, {59, 0, 482, 98}},
      {241, 49, {0, 0, 600, 98}, PictureAlign::Right, {118, 0, 482, 98}},
      // Width-limited: centred vertically.
      {168, 32, {0, 0, 168, 50}, PictureAlign::Centre, {0, 9, 168, 32}},
      // Offsets of the area carry over; exact size stays exact.
      {40, 10, {3, 7, 40, 10}, PictureAlign::Right, {3, 7, 40, 10}},
      // A sliver still gets a pixel; an empty area or picture draws nothing.
      {500, 10, {0, 0, 20, 20}, PictureAlign::Left, {0, 9, 20, 1}},
      {40, 10, {5, 5, 0, 10}, PictureAlign::Left, {5, 5, 0, 0}},
      {0, 10, {5, 5, 10, 10}, PictureAlign::Left, {5, 5, 0, 0}},
  };
  for (const Case& c : cases) {
    const PixelBox got = FitPicture(c.pictureWidth, c.pictureHeight, c.area, c.align);
    EXPECT_EQ(got.left, c.want.left) << c.pictureWidth << "x" << c.pictureHeight << " in " << c.area.width;
    EXPECT_EQ(got.top, c.want.top) << c.pictureWidth << "x" << c.pictureHeight << " in " << c.area.width;
    EXPECT_EQ(got.width, c.want.width) << c.pictureWidth << "x" << c.pictureHeight << " in " << c.area.width;
    EXPECT_EQ(got.height, c.want.height) << c.pictureWidth << "x" << c.pictureHeight << " in " << c.area.width;
  }
}

TEST(WindowLayout, DrawnShapesKeepTheirProportionsAtEveryScale) {
  // At 100 % the shapes are those of the former bitmaps.
  EXPECT_EQ(BarRuleFor(525, 20).ruleTop, 9);
  EXPECT_EQ(BarRuleFor(525, 20).ruleHeight, 2);
  EXPECT_EQ(BarRuleFor(525, 20).fade, 80);
  EXPECT_EQ(FooterBandsFor(18).lineTop, 6);
  EXPECT_EQ(FooterBandsFor(18).lineHeight, 1);
  for (int height = 1; height <= 60; ++height) {
    const BarRule bar = BarRuleFor(height * 26, height);
    EXPECT_GE(bar.ruleHeight, 1);
    EXPECT_GE(bar.ruleTop, 0);
    EXPECT_LE(bar.ruleTop + bar.ruleHeight, height) << height;
    const FooterBands bands = FooterBandsFor(height);
    EXPECT_GE(bands.lineHeight, 1);
    EXPECT_LE(bands.lineTop + bands.lineHeight, height) << height;
    // The maker's name sits in the navy band, inside the control.
    const PixelBox name = FooterNameArea(200, height);
    EXPECT_EQ(name.top, bands.lineTop + bands.lineHeight);
    EXPECT_EQ(name.top + name.height, height);
    EXPECT_LE(name.left + name.width, 200);
  }
  // Twice the size: twice the rows.
  EXPECT_EQ(BarRuleFor(1050, 40).ruleHeight, 4);
  EXPECT_EQ(FooterBandsFor(36).lineTop, 12);
  EXPECT_EQ(FooterBandsFor(36).lineHeight, 2);
}

// A DLGTEMPLATEEX header as the resource compiler writes it.
std::vector<unsigned char> TemplateBytes(unsigned style, const std::u16string& menu, const std::u16string& caption,
                                         bool classOrdinal) {
  std::vector<unsigned char> out;
  auto word = [&](unsigned v) {
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>(v >> 8));
  };
  auto text = [&](const std::u16string& t) {
    for (char16_t c : t) word(c);
    word(0);
  };
  word(1);
  word(0xFFFF);
  word(0), word(0);                           // help ID
  word(0), word(0);                           // extended style
  word(style & 0xFFFF), word(style >> 16);    // style
  word(22);                                   // items
  word(0), word(0), word(322), word(247);     // x, y, cx, cy
  if (menu.empty()) word(0); else text(menu);
  if (classOrdinal) { word(0xFFFF); word(0x0081); } else word(0);
  text(caption);
  word(10);                                   // point size
  word(400);
  return out;
}

TEST(WindowLayout, PointSizeFoundInTheTemplateHeader) {
  constexpr unsigned kSetFont = 0x40;
  const auto plain = TemplateBytes(0x80C80080 | kSetFont, u"", u"Q760_FWUpdateTool_v1.0.0.11", false);
  const size_t plainOffset = 26 + 2 + 2 + 2 * (27 + 1);
  EXPECT_EQ(DialogPointSizeOffset(plain.data(), plain.size()), plainOffset);
  EXPECT_EQ(plain[plainOffset], 10);
  const auto named = TemplateBytes(kSetFont, u"MENU", u"", true);
  EXPECT_EQ(DialogPointSizeOffset(named.data(), named.size()), 26u + 10 + 4 + 2);

  // No font of its own, an old-style template, or cut short: not found.
  const auto noFont = TemplateBytes(0x80C80080, u"", u"x", false);
  EXPECT_EQ(DialogPointSizeOffset(noFont.data(), noFont.size()), 0u);
  auto old = plain;
  old[2] = 0;
  EXPECT_EQ(DialogPointSizeOffset(old.data(), old.size()), 0u);
  for (size_t cut = 0; cut < plainOffset + 2; ++cut) {
    EXPECT_EQ(DialogPointSizeOffset(plain.data(), cut), 0u) << cut;
  }
  EXPECT_EQ(DialogPointSizeOffset(plain.data(), plainOffset + 2), plainOffset);
}

TEST(WindowLayout, FittingPointSizeIsTheLargestThatFits) {
  std::vector<int> tried;
  auto fitsBelow = [&](int limit) {
    return [&tried, limit](int points) {
      tried.push_back(points);
      return points <= limit;
    };
  };
  // It fits as it is: the template's size, one try.
  EXPECT_EQ(FittingPointSize(10, 192, fitsBelow(10)), 10);
  EXPECT_EQ(tried, (std::vector<int>{10}));
  // 200 % on a screen that takes 90 %: 9 points.
  tried.clear();
  EXPECT_EQ(FittingPointSize(10, 192, fitsBelow(9)), 9);
  EXPECT_EQ(tried, (std::vector<int>{10, 9}));
  // Nothing fits: the 100 % size (10 pt at 96 dpi is 5 pt at 192), never smaller.
  tried.clear();
  EXPECT_EQ(FittingPointSize(10, 192, fitsBelow(0)), 5);
  EXPECT_EQ(tried, (std::vector<int>{10, 9, 8, 7, 6}));
  // At 120 dpi the 100 % size is 8 points (7.999 rounded up).
  EXPECT_EQ(FittingPointSize(10, 120, fitsBelow(0)), 8);
  // At 96 dpi or below there is nothing smaller to try.
  tried.clear();
  EXPECT_EQ(FittingPointSize(10, 96, fitsBelow(0)), 10);
  EXPECT_EQ(FittingPointSize(10, 72, fitsBelow(0)), 10);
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
