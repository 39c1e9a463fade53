#pragma once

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

// Left edges, in client coordinates, from the window's outer width and the
// control's width.
int CenteredBarLeft(int windowWidth, int controlWidth);
int NoticePictureLeft(int windowWidth, int controlWidth);  // centred, then 16 further left
int FooterPictureLeft(int windowWidth, int controlWidth);  // 70 in from the right edge

// The Log button toggles the window between a tall and a short size.
struct WindowSize {
  int width;
  int height;
};
WindowSize LogButtonWindowSize(int currentHeight);

}  // namespace q760
