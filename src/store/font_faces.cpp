#include "store/font_faces.hpp"

#include <fontconfig/fontconfig.h>

#include "base/freeable_ptr.hpp"

namespace glyphmark {

bool reads_a_face(const std::string& path) {
  FreeablePtr<FcFontSet, FcFontSetDestroy> faces(FcFontSetCreate());
  if (!faces) return false;
  // Face 0 alone, as it is by default: asked for every face and each named
  // instance (-1), fontconfig spends about 40 us an instance, and a
  // collection's fonts may each declare 32,511 of them in one shared table,
  // minutes for a file of a few hundred kilobytes.
  return FcFreeTypeQueryAll(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, nullptr,
                            faces.get()) > 0;
}

}  // namespace glyphmark
