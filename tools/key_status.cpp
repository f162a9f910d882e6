// Says whether the program would find an API key, by the program's own rules,
// for scripts/run: "usable", "unusable" (given, but the program refuses it)
// or "none" (nothing given at all). The key itself is never printed.
#include <cstdio>

#include "service/settings.hpp"

int main() {
  using namespace glyphmark;
  const Result<std::string> key = load_settings().api_key;
  // A key that is merely absent is an error without a cause; a settings file
  // that cannot be read or parsed has one, and the program says which.
  const char* status = key                                               ? "usable"
                       : key.error().cause()                             ? "unusable"
                       : key.error().message().starts_with("no API key") ? "none"
                                                                         : "unusable";
  std::puts(status);
  return 0;
}
