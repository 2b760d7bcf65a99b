#pragma once
// PNG images decoded to raw 8-bit RGBA pixels, for the window and tray icons.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace app {

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes, rows top to bottom
};

tl::expected<RgbaImage, std::string> decode_png_rgba(std::span<const uint8_t> png);

}  // namespace app
