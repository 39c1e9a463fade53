#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace q760 {

// The window's pictures as plain pixels, so that each is drawn at its
// control's exact size from the nearest of its drawings without relying on
// the quality of the window system's stretching.

// Pixels as 0x00RRGGBB, rows from the top.
struct ArtworkImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// A bitmap resource as the resource compiler stores it: a 40-byte
// BITMAPINFOHEADER, 24 bits per pixel, uncompressed, rows from the bottom,
// each padded to 4 bytes. False (and `out` empty) for anything else or for
// data too short. At most 4096 x 4096 pixels.
bool DecodeBitmapResource(const unsigned char* data, size_t size, ArtworkImage& out);

// `source` resized to `width` x `height`: each new pixel the average of the
// source area it covers (partly covered pixels weighted by their share).
// Empty when any size is not positive.
ArtworkImage ResizeArtwork(const ArtworkImage& source, int width, int height);

}  // namespace q760
