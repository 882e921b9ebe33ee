/*
 * Implements the Cairo platform's image and resource lookups; the header forwards the drawing
 * calls to the renderer.
 */
#include "platform/cairo/cairo_platform.h"

#include <cstring>

#include "platform/files.h"
#include "platform/paths.h"

namespace platform {

bool CairoPlatform::BitmapExtSupported(const char* ext) const {
  if (!ext) return false;
  // Matches when ext contains any of the names, ignoring case, so "PNG" and ".jpeg" both pass.
  for (const char* known : {"png", "jpg", "jpeg"}) {
    if (strcasestr(ext, known)) return true;
  }
  return false;
}

std::shared_ptr<qm::gfx::APIBitmap> CairoPlatform::LoadAPIBitmap(const std::string& path,
                                                                 int scale) {
  return loadImageFile(path, scale, 1.f);
}

std::shared_ptr<qm::gfx::APIBitmap> CairoPlatform::CreateScaledCopy(const qm::gfx::APIBitmap& image,
                                                                    int scale) {
  return scaledCopy(image, scale);
}

bool CairoPlatform::LocateResource(const char* name, std::string& path) const {
  // Null names, empty names and names with a slash are refused; folders are tried in list order
  // and the first hit wins.
  if (!name || !*name || std::strchr(name, '/')) return false;
  for (const std::string& folder : resourceFolders_) {
    const std::string candidate = joinPath(folder, name);
    if (fileExists(candidate)) {
      path = candidate;
      return true;
    }
  }
  return false;
}

} // namespace platform
