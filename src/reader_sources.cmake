# The catalogue reader's sources: the base and catalogue layers, which the
# library builds with the rest, and which the fuzz project (fuzz/), built
# with clang alone, and a test of the reader's hook build on their own.
set(GLYPHMARK_READER_SOURCES
  base/error.cpp
  base/quote.cpp
  catalogue/font_files.cpp
  catalogue/fonts.cpp
  catalogue/fonts_json.cpp
  catalogue/fonts_json_handler.cpp
  catalogue/json_byte_stream.cpp
  catalogue/text_list.cpp)
list(TRANSFORM GLYPHMARK_READER_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
