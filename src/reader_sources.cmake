# The catalogue reader's sources: the library builds them with the rest, and
# the fuzz project (fuzz/), built with clang alone, builds only them.
set(GLYPHMARK_READER_SOURCES
  error.cpp
  font_files.cpp
  fonts.cpp
  fonts_json.cpp
  fonts_json_handler.cpp
  json_byte_stream.cpp
  quote.cpp)
list(TRANSFORM GLYPHMARK_READER_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
