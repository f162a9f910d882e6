# The release's version stands in four files that nothing else ties: each
# must say the project's own. Run by ctest as
#   cmake -DVERSION=x.y.z -DSOURCE_DIR=<checkout> -P version_test.cmake

# Group 1 of the first match of `pattern` in `file`, or "(none found)".
function(version_in file pattern out)
  file(READ "${SOURCE_DIR}/${file}" text)
  if(text MATCHES "${pattern}")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "(none found)" PARENT_SCOPE)
  endif()
endfunction()

# The changelog's version is the upstream one and a Debian revision: 0.1.0-1.
version_in(debian/changelog "^glyphmark \\(([^)-]+)-[^)-]+\\)" changelog)
version_in(data/io.github.glyphmark.Glyphmark.metainfo.xml "<release version=\"([^\"]+)\"" metainfo)
version_in(data/glyphmark.1 "^\\.TH [^\n]* \"Glyphmark ([^\"]+)\"" manual)

set(differ "")
foreach(place changelog metainfo manual)
  if(NOT "${${place}}" STREQUAL "${VERSION}")
    string(APPEND differ "; the ${place} says ${${place}}")
  endif()
endforeach()
if(differ)
  message(FATAL_ERROR "version: CMakeLists.txt says ${VERSION}${differ}")
endif()
