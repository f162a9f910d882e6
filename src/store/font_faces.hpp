#pragma once
// Whether the desktop can use a font file: fontconfig, which every program
// there asks for fonts, and FreeType under it, are the judges, so a file
// they read no face from is no font, whatever its directory says.

#include <string>

namespace glyphmark {

// Whether fontconfig reads the first face of the file at `path`; false too
// for a file it cannot open.
bool reads_a_face(const std::string& path);

}  // namespace glyphmark
