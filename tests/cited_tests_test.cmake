# Every test the documents cite by name (`Suite.Name` in backticks, in the
# README and docs/*.md) is one the test sources define, so that a test
# renamed, moved or dropped leaves no claim shown by nothing. Run by ctest as
#   cmake -DSOURCE_DIR=<checkout> -P cited_tests_test.cmake

cmake_minimum_required(VERSION 3.20)

set(defined "")
file(GLOB_RECURSE sources "${SOURCE_DIR}/tests/*.cpp" "${SOURCE_DIR}/gtk/tests/*.cpp"
     "${SOURCE_DIR}/launcher/tests/*.cpp")
set(definition "TEST(_F|_P)?\\([ \t\n]*([A-Za-z0-9_]+),[ \t\n]*([A-Za-z0-9_]+)[ \t\n]*\\)")
foreach(source IN LISTS sources)
  file(READ "${source}" text)
  string(REGEX MATCHALL "${definition}" found "${text}")
  foreach(test IN LISTS found)
    string(REGEX REPLACE "${definition}" "\\2.\\3" name "${test}")
    list(APPEND defined "${name}")
  endforeach()
endforeach()

# A parameterised test may be cited with its instance and parameter
# (`Way/Suite.Name/0`): the suite and the name are what the sources give.
set(citation "`([A-Za-z0-9_]+/)?([A-Z][A-Za-z0-9_]*\\.[A-Z][A-Za-z0-9_]*)(/[A-Za-z0-9_]+)?`")
file(GLOB documents "${SOURCE_DIR}/README.md" "${SOURCE_DIR}/docs/*.md")
set(unknown "")
foreach(document IN LISTS documents)
  file(READ "${document}" text)
  string(REGEX MATCHALL "${citation}" found "${text}")
  foreach(cited IN LISTS found)
    string(REGEX REPLACE "${citation}" "\\2" name "${cited}")
    if(NOT name IN_LIST defined)
      file(RELATIVE_PATH where "${SOURCE_DIR}" "${document}")
      string(APPEND unknown "\n  ${where}: ${name}")
    endif()
  endforeach()
endforeach()
list(LENGTH defined count)
if(count EQUAL 0)
  message(FATAL_ERROR "cited tests: no test found in the sources under ${SOURCE_DIR}")
endif()
if(unknown)
  message(FATAL_ERROR "cited tests: no test of these names is defined:${unknown}")
endif()
