#include "preview/preview.h"

#include <array>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "analysis/fits_cache.h"
#include "base/atomic_file.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/platform.h"
#include "preview/fits_preview.h"
#include "preview/image_library.h"
#include "preview/xisf_preview.h"

namespace kessalo {

namespace {

// The image formats the program renders itself, by extension (lower-cased),
// with the word recorded when their data cannot be shown. Every other image
// goes to the image library.
struct Renderer {
  std::string_view extension;
  RgbImage (*render)(const std::filesystem::path&, int);
  std::string_view data_failure;
};
constexpr std::array<Renderer, 3> kRenderers = {{
    {".fit", fits_preview_image, "fits"},
    {".fits", fits_preview_image, "fits"},
    {".xisf", xisf_preview_image, "xisf"},
}};

const Renderer* renderer_of(const std::filesystem::path& path) {
  const std::string extension = ascii_lower(platform::path_text(path.extension()));
  for (const Renderer& renderer : kRenderers) {
    if (extension == renderer.extension) return &renderer;
  }
  return nullptr;
}

// The word recorded after "error: ", one per kind of failure.
std::string_view failure_kind(const std::exception& error, const Renderer* renderer) {
  if (dynamic_cast<const std::system_error*>(&error)) return "io";
  if (renderer && dynamic_cast<const std::invalid_argument*>(&error)) {
    return renderer->data_failure;
  }
  return "image";
}

void create_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    throw std::system_error(error,
                            fmt::format("create preview folder {}", platform::path_text(folder)));
  }
}

// Every later request takes an existing file for a finished preview, so the
// file appears only once it has been written completely.
void write_preview(const std::filesystem::path& target, const std::string& bytes) {
  replace_file(target, [&](std::ostream& out) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  });
}

RgbImage render(const std::filesystem::path& image) {
  const Renderer* renderer = renderer_of(image);
  return renderer ? renderer->render(image, PREVIEW_MAX_SIDE)
                  : raster_preview_image(image, PREVIEW_MAX_SIDE);
}

}  // namespace

std::filesystem::path generate_preview_for_image(const std::filesystem::path& image_path,
                                                 const std::filesystem::path& preview_dir) {
  const std::filesystem::path image = resolved_path(image_path);
  const std::string image_text = platform::path_text(image);
  const std::filesystem::path target =
      preview_dir / platform::path_from_text(preview_cache_filename(image_text));

  bool cached = false;
  try {
    create_folder(preview_dir);
    std::error_code ignored;
    // An existing preview is reused even when the image changed since. Only
    // a file of our own counts: a folder or a link under its name is no
    // preview, and writing the preview then fails with the reason.
    cached = std::filesystem::is_regular_file(std::filesystem::symlink_status(target, ignored));
    if (!cached) write_preview(target, encode_jpeg(render(image)));
  } catch (const std::exception& error) {
    update_preview_metadata(image_text, "",
                            fmt::format("error: {}", failure_kind(error, renderer_of(image))));
    throw;
  }
  update_preview_metadata(image_text, platform::path_text(target), cached ? "cached" : "ok");
  return target;
}

}  // namespace kessalo
