/*
 * Decodes in the two steps of libpng's simplified API: the header first, then the pixels into a
 * buffer sized from it. Failures come back as text.
 */
#include "app/rgba_image.hpp"

#include <png.h>

#include <cstring>

namespace app {

tl::expected<RgbaImage, std::string> decode_png_rgba(std::span<const uint8_t> png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
    return tl::unexpected(std::string(image.message));
  }
  // Must be set before PNG_IMAGE_SIZE is used: it makes libpng convert to four bytes a pixel, so
  // 32 x 32 needs 4096 bytes.
  image.format = PNG_FORMAT_RGBA;
  // Icons are small; refuse anything absurd before allocating for it.
  if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
    // Leaving before the finish step means the decoder state from the begin step must be released
    // here.
    png_image_free(&image);
    return tl::unexpected(std::string("unexpected image size"));
  }
  RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 asks for tightly packed rows, matching the buffer size above.
  if (png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) == 0) {
    std::string message = image.message;
    png_image_free(&image);
    return tl::unexpected(message);
  }
  return out;
}

}  // namespace app
