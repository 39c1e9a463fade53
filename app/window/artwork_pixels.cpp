#include "app/window/artwork_pixels.h"

#include <cmath>

namespace q760 {
namespace {

constexpr int kMaxSide = 4096;

std::uint32_t ReadLe32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// For one axis: which source pixels each destination pixel covers, and how
// much of each (weights of a destination pixel sum to 1).
struct Span {
  int first;
  std::vector<double> weights;
};

std::vector<Span> Spans(int from, int to) {
  std::vector<Span> spans(static_cast<size_t>(to));
  const double step = static_cast<double>(from) / to;
  for (int d = 0; d < to; ++d) {
    const double begin = d * step;
    const double end = begin + step;
    Span& span = spans[static_cast<size_t>(d)];
    span.first = static_cast<int>(std::floor(begin));
    for (int s = span.first; s < from && s < end; ++s) {
      const double covered = std::fmin(end, s + 1.0) - std::fmax(begin, static_cast<double>(s));
      span.weights.push_back(covered / step);
    }
  }
  return spans;
}

}  // namespace

bool DecodeBitmapResource(const unsigned char* data, size_t size, ArtworkImage& out) {
  out = ArtworkImage{};
  if (data == nullptr || size < 40 || ReadLe32(data) != 40) return false;
  const auto width = static_cast<std::int32_t>(ReadLe32(data + 4));
  const auto height = static_cast<std::int32_t>(ReadLe32(data + 8));
  const unsigned planes = data[12] | (data[13] << 8);
  const unsigned bits = data[14] | (data[15] << 8);
  const std::uint32_t compression = ReadLe32(data + 16);
  const std::uint32_t paletteColours = ReadLe32(data + 32);
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  if (planes != 1 || bits != 24 || compression != 0 || paletteColours != 0) return false;
  const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  if ((size - 40) / rowBytes < static_cast<size_t>(height)) return false;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = data + 40 + rowBytes * static_cast<size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = row + static_cast<size_t>(x) * 3;  // blue, green, red
      out.pixels[static_cast<size_t>(y) * width + x] =
          (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
    }
  }
  return true;
}

ArtworkImage ResizeArtwork(const ArtworkImage& source, int width, int height) {
  ArtworkImage out;
  if (width <= 0 || height <= 0 || source.width <= 0 || source.height <= 0) return out;
  if (width == source.width && height == source.height) return source;
  const std::vector<Span> columns = Spans(source.width, width);
  const std::vector<Span> rows = Spans(source.height, height);
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    const Span& row = rows[static_cast<size_t>(y)];
    for (int x = 0; x < width; ++x) {
      const Span& column = columns[static_cast<size_t>(x)];
      double sum[3] = {0, 0, 0};
      for (size_t j = 0; j < row.weights.size(); ++j) {
        const std::uint32_t* line = &source.pixels[static_cast<size_t>(row.first + static_cast<int>(j)) * source.width];
        for (size_t i = 0; i < column.weights.size(); ++i) {
          const std::uint32_t pixel = line[column.first + static_cast<int>(i)];
          const double weight = row.weights[j] * column.weights[i];
          sum[0] += weight * ((pixel >> 16) & 0xFF);
          sum[1] += weight * ((pixel >> 8) & 0xFF);
          sum[2] += weight * (pixel & 0xFF);
        }
      }
      auto channel = [](double value) {
        const long rounded = std::lround(value);
        return static_cast<std::uint32_t>(rounded < 0 ? 0 : (rounded > 255 ? 255 : rounded));
      };
      out.pixels[static_cast<size_t>(y) * width + x] = (channel(sum[0]) << 16) | (channel(sum[1]) << 8) | channel(sum[2]);
    }
  }
  return out;
}

}  // namespace q760
