#include "app/window/artwork_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace q760 {
namespace {

// A bitmap resource as make_artwork.py writes it (without the file header):
// 24 bits, rows from the bottom padded to 4 bytes; `pixel(x, y)` from the top.
template <typename Pixel>
std::vector<unsigned char> BitmapResource(int width, int height, Pixel pixel) {
  std::vector<unsigned char> out(40, 0);
  auto put32 = [&](size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, static_cast<std::uint32_t>(width));
  put32(8, static_cast<std::uint32_t>(height));
  out[12] = 1;
  out[14] = 24;
  const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  for (int y = height - 1; y >= 0; --y) {
    std::vector<unsigned char> row;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t rgb = pixel(x, y);
      row.push_back(static_cast<unsigned char>(rgb));
      row.push_back(static_cast<unsigned char>(rgb >> 8));
      row.push_back(static_cast<unsigned char>(rgb >> 16));
    }
    row.resize(rowBytes, 0);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

TEST(ArtworkPixels, DecodesBottomUpRowsWithPadding) {
  // 3 pixels wide: 9 bytes of each row and 3 of padding.
  const auto data = BitmapResource(3, 2, [](int x, int y) { return 0x102030u * static_cast<unsigned>(x + 1) + (y << 4); });
  ArtworkImage image;
  ASSERT_TRUE(DecodeBitmapResource(data.data(), data.size(), image));
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{0x102030, 0x204060, 0x306090, 0x102040, 0x204070, 0x3060A0}));
}

TEST(ArtworkPixels, RefusesWhatIsNotAPlain24BitBitmap) {
  const auto good = BitmapResource(5, 4, [](int, int) { return 0xF0F0F0u; });
  ArtworkImage image;
  // Cut anywhere before the last row's end.
  for (size_t size : {size_t{0}, size_t{39}, size_t{40}, good.size() - 1}) {
    EXPECT_FALSE(DecodeBitmapResource(good.data(), size, image)) << size;
    EXPECT_TRUE(image.pixels.empty());
  }
  struct Change {
    size_t at;
    unsigned char value;
  };
  const Change changes[] = {
      {0, 12},     // an old BITMAPCOREHEADER
      {14, 8},     // 8 bits per pixel
      {14, 32},    // 32 bits per pixel
      {16, 1},     // run-length compressed
      {12, 2},     // two planes
      {32, 1},     // a palette
      {11, 0x80},  // a negative height (rows from the top)
      {5, 0x20},   // 8197 pixels wide
  };
  for (const Change& c : changes) {
    auto bad = good;
    bad[c.at] = c.value;
    EXPECT_FALSE(DecodeBitmapResource(bad.data(), bad.size(), image)) << c.at;
  }
  EXPECT_FALSE(DecodeBitmapResource(nullptr, 100, image));
  EXPECT_TRUE(DecodeBitmapResource(good.data(), good.size(), image));
}

TEST(ArtworkPixels, ResizeAveragesTheAreaEachPixelCovers) {
  // 4x2 with columns black, white, black, white: halved, each pixel is grey.
  ArtworkImage stripes{4, 2, {0, 0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF}};
  const ArtworkImage half = ResizeArtwork(stripes, 2, 1);
  EXPECT_EQ(half.pixels, (std::vector<std::uint32_t>{0x808080, 0x808080}));
  // Each channel on its own: 3 pixels into 2, the middle one shared.
  ArtworkImage row{3, 1, {0x000000, 0x3060F0, 0x000000}};
  EXPECT_EQ(ResizeArtwork(row, 2, 1).pixels, (std::vector<std::uint32_t>{0x102050, 0x102050}));
  // Same size: unchanged. Twice the size: each pixel four times.
  EXPECT_EQ(ResizeArtwork(row, 3, 1).pixels, row.pixels);
  ArtworkImage two{2, 1, {0x112233, 0x445566}};
  EXPECT_EQ(ResizeArtwork(two, 4, 2).pixels,
            (std::vector<std::uint32_t>{0x112233, 0x112233, 0x445566, 0x445566, 0x112233, 0x112233, 0x445566, 0x445566}));
  // A flat colour stays flat at any size.
  ArtworkImage face{7, 5, std::vector<std::uint32_t>(35, 0xF0F0F0)};
  for (int w : {1, 3, 6, 8, 11}) {
    const ArtworkImage got = ResizeArtwork(face, w, w + 1);
    ASSERT_EQ(got.pixels.size(), static_cast<size_t>(w * (w + 1)));
    for (std::uint32_t p : got.pixels) EXPECT_EQ(p, 0xF0F0F0u) << w;
  }
  EXPECT_TRUE(ResizeArtwork(face, 0, 3).pixels.empty());
  EXPECT_TRUE(ResizeArtwork(ArtworkImage{}, 3, 3).pixels.empty());
}

}  // namespace
}  // namespace q760
