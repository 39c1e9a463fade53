#include "app/window/window_layout.h"

namespace q760 {

FontSize ScaleFont(const FontSize& font, long numerator, long denominator) {
  return {font.height * numerator / denominator, font.width * numerator / denominator,
          font.weight * numerator / denominator};
}

int CenteredBarLeft(int windowWidth, int controlWidth) { return (windowWidth - controlWidth) / 2; }

int NoticePictureLeft(int windowWidth, int controlWidth) { return (windowWidth - controlWidth) / 2 - 16; }

int FooterPictureLeft(int windowWidth, int controlWidth) { return windowWidth - controlWidth - 70; }

WindowSize LogButtonWindowSize(int currentHeight) {
  if (currentHeight > 300) return {580, 200};
  return {580, 450};
}

}  // namespace q760
