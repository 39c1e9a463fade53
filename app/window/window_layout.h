#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace q760 {

// Pixel arithmetic of the main window. All divisions are integer divisions
// that truncate toward zero, as the window always did.

struct FontSize {
  long height;  // LOGFONT lfHeight: negative for a character height
  long width;
  long weight;
};

// Height, width and weight each multiplied by `numerator`, then divided by
// `denominator` (5/4 for the slogan, 7/6 for the notice box).
FontSize ScaleFont(const FontSize& font, long numerator, long denominator);

// The Log button toggles the window between a tall and a short size.
struct WindowSize {
  int width;
  int height;
};
WindowSize LogButtonWindowSize(int currentHeight);

// --- Display scale ---------------------------------------------------------
//
// The pictures are owner-drawn to the rectangles the dialog manager gives
// their controls from the template, at whatever scale the window has. These
// are the sizes and places inside a control, in its own pixels.

struct PixelBox {
  int left;
  int top;
  int width;
  int height;
};

// Which of a picture's drawings (heights in ascending order, one per drawn
// scale) to show in a box `boxHeight` pixels tall: the smallest that is at
// least as tall (shrinking a little keeps the lines sharper than enlarging),
// else the tallest. `count` is at least 1.
size_t PickArtworkVariant(const int* heights, size_t count, int boxHeight);

// The largest box with the picture's aspect that fits into `area`, placed
// against the area's left edge, centred, or against its right edge, and
// centred vertically. Never wider or taller than the area, never empty.
enum class PictureAlign { Left, Centre, Right };
PixelBox FitPicture(int pictureWidth, int pictureHeight, const PixelBox& area, PictureAlign align);

// A separator bar `width` x `height` pixels: a teal rule of `ruleHeight`
// rows from `ruleTop`, fading in over `fade` pixels at each end (the 100 %
// drawing: 2 rows of 20, fading over 80 of 525 pixels).
struct BarRule {
  int ruleTop;
  int ruleHeight;
  int fade;
};
BarRule BarRuleFor(int width, int height);

// The footer strip (and the footer picture on it) `height` pixels tall: the
// dialog's face above `lineTop`, a teal line of `lineHeight` rows, navy
// below (the 100 % drawing: 6 rows face, 1 teal, 11 navy of 18). The same
// rows in both controls, so the line runs on without a step.
struct FooterBands {
  int lineTop;
  int lineHeight;
};
FooterBands FooterBandsFor(int height);

// Where the maker's name sits on the footer picture (`width` x `height`):
// in the navy band, right-aligned 14 pixels (at 18 pixels of height) in from
// the control's right edge.
PixelBox FooterNameArea(int width, int height);

// --- Fitting the window into the work area ----------------------------------

// Byte offset of the point size in a DLGTEMPLATEEX that sets its own font
// (DS_SETFONT), or 0 when `data` is no such template. The window is made
// smaller than its monitor's scale by giving the dialog a smaller font.
size_t DialogPointSizeOffset(const unsigned char* data, size_t size);

// The dialog font's point size to create the window with: the template's own
// when the window fits into the work area (`fits(points)` says whether it
// does), else the largest smaller one that fits, down to the one that gives
// the window its 100 % size at this `dpi`. When none fits, that smallest one.
int FittingPointSize(int templatePoints, int dpi, const std::function<bool(int points)>& fits);

}  // namespace q760
