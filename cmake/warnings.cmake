# The warnings of every target of ours, included by the project and by the
# fuzz project. They belong to our own code, not to the dependencies' headers:
# the imported targets put those on the system include path, so the old-style
# casts inside GTK's cast macros (GTK_WIDGET, G_CALLBACK) are not reported in
# our code by either g++ or clang. -Wsign-conversion makes g++ warn as clang's
# -Wconversion does. GLYPHMARK_WERROR (scripts/test sets it) makes them errors;
# a plain build only shows them.
option(GLYPHMARK_WERROR "Treat compiler warnings as errors" OFF)
function(glyphmark_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast)
  if(GLYPHMARK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
