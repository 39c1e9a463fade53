/*
 * Integer arithmetic for the window's layout, with no window calls: font and picture sizes, the
 * bars and the footer, all worked out from the sizes passed in. The last part serves the dialog
 * template: DialogPointSizeOffset walks its header to find where the font's point size is stored,
 * and FittingPointSize chooses a size by asking the caller's test.
 */
#include "app/window/window_layout.h"

#include <algorithm>
#include <cstring>

namespace q760 {

FontSize ScaleFont(const FontSize& font, long numerator, long denominator) {
  // Division truncates toward zero, also for negative heights: at 7/6 a height of -11 becomes -12
  // and a weight of 400 becomes 466. A width of 0 stays 0.
  return {font.height * numerator / denominator, font.width * numerator / denominator,
          font.weight * numerator / denominator};
}

WindowSize LogButtonWindowSize(int currentHeight) {
  // Works as a toggle: 450 gives 200, and 200 gives 450 again.
  if (currentHeight > 300) return {580, 200};
  return {580, 450};
}

// Expects heights in ascending order, so the first match is the smallest picture that need not be
// enlarged. count must be at least 1, or count - 1 wraps.
size_t PickArtworkVariant(const int* heights, size_t count, int boxHeight) {
  for (size_t i = 0; i < count; ++i) {
    if (heights[i] >= boxHeight) return i;
  }
  return count - 1;
}

PixelBox FitPicture(int pictureWidth, int pictureHeight, const PixelBox& area, PictureAlign align) {
  if (pictureWidth <= 0 || pictureHeight <= 0 || area.width <= 0 || area.height <= 0) return {area.left, area.top, 0, 0};
  // Width-limited or height-limited, in integers: a * b fits in 64 bits.
  int width = area.width;
  // A 200 x 100 picture in a 300 x 100 area first gets height 150, which is too tall, so it
  // becomes 200 x 100, and Centre moves it 50 to the right.
  int height = static_cast<int>(static_cast<long long>(area.width) * pictureHeight / pictureWidth);
  if (height > area.height) {
    height = area.height;
    width = static_cast<int>(static_cast<long long>(area.height) * pictureWidth / pictureHeight);
  }
  // A very flat picture can round down to 0: 1000 x 1 at width 100 would vanish without this.
  width = std::max(width, 1);
  height = std::max(height, 1);
  int left = area.left;
  if (align == PictureAlign::Centre) left += (area.width - width) / 2;
  if (align == PictureAlign::Right) left += area.width - width;
  return {left, area.top + (area.height - height) / 2, width, height};
}

BarRule BarRuleFor(int width, int height) {
  // A tenth of the height, rounded: height 18 gives a rule of 2 starting at 8.
  const int rule = std::max(1, (height + 5) / 10);
  return {(height - rule) / 2, rule, std::max(1, width * 80 / 525)};
}

FooterBands FooterBandsFor(int height) {
  // Height 18 gives a line of 1 at 6, height 36 a line of 2 at 12.
  return {height * 6 / 18, std::max(1, (height + 9) / 18)};
}

PixelBox FooterNameArea(int width, int height) {
  const FooterBands bands = FooterBandsFor(height);
  const int top = bands.lineTop + bands.lineHeight;
  const int margin = height * 14 / 18;
  return {0, top, std::max(0, width - margin), std::max(0, height - top)};
}

namespace {

// Reads little-endian 16-bit units from the template, never past its end.
class TemplateReader {
 public:
  TemplateReader(const unsigned char* data, size_t size) : data_(data), size_(size) {}
  bool Word(unsigned& value) {
    if (pos_ + 2 > size_) return false;
    value = static_cast<unsigned>(data_[pos_]) | (static_cast<unsigned>(data_[pos_ + 1]) << 8);
    pos_ += 2;
    return true;
  }
  bool Skip(size_t bytes) {
    // Compared with what is left, because pos_ + bytes could overflow; pos_ never passes size_, so
    // the subtraction cannot wrap.
    if (bytes > size_ - pos_) return false;
    pos_ += bytes;
    return true;
  }
  // A name or ordinal (menu, class): 0 for none, 0xFFFF and an ordinal, or
  // a string ended by 0. `ordinalAllowed` false for the caption.
  bool NameOrOrdinal(bool ordinalAllowed) {
    unsigned first = 0;
    if (!Word(first)) return false;
    if (first == 0) return true;
    if (first == 0xFFFF && ordinalAllowed) return Skip(2);
    // Starts with a nonzero unit, so the loop reads on through the closing 0.
    for (unsigned c = first; c != 0;) {
      if (!Word(c)) return false;
    }
    return true;
  }
  size_t Position() const { return pos_; }

 private:
  const unsigned char* data_;
  size_t size_;
  size_t pos_ = 0;
};

constexpr unsigned kDsSetFont = 0x40;

}  // namespace

// 0 can mean failure because a real offset is at least 32, the header's length with menu, class
// and caption all empty.
size_t DialogPointSizeOffset(const unsigned char* data, size_t size) {
  TemplateReader reader(data, size);
  unsigned version = 0, signature = 0;
  if (!reader.Word(version) || !reader.Word(signature) || version != 1 || signature != 0xFFFF) return 0;
  // Help ID and extended style, then the style's low word.
  unsigned styleLow = 0;
  if (!reader.Skip(8) || !reader.Word(styleLow) || !reader.Skip(2)) return 0;
  if ((styleLow & kDsSetFont) == 0) return 0;
  // Item count, x, y, cx, cy; menu, class, caption.
  if (!reader.Skip(10) || !reader.NameOrOrdinal(true) || !reader.NameOrOrdinal(true) ||
      !reader.NameOrOrdinal(false)) {
    return 0;
  }
  const size_t offset = reader.Position();
  // The point size itself must also lie inside the data.
  return reader.Skip(2) ? offset : 0;
}

int FittingPointSize(int templatePoints, int dpi, const std::function<bool(int points)>& fits) {
  // The 100 % size: the template's points at 96 dots per inch, rounded up.
  const int smallest = std::max(1, std::min(templatePoints, (templatePoints * 96 + dpi - 1) / std::max(dpi, 1)));
  // 9 points at 144 dpi give a smallest size of 6: 9, 8 and 7 are tried, and 6 is returned
  // untested. At 96 dpi fits is not called.
  for (int points = templatePoints; points > smallest; --points) {
    if (fits(points)) return points;
  }
  return smallest;
}

}  // namespace q760
