// Installs one family whose files are the addresses given, as the install
// action does, into the font directory of $HOME: the measured side of the
// install figure, timed from outside as a whole process.
//
//   bench_install_family FAMILY ADDRESS...
#include <cstdio>
#include <string>

#include "catalogue/fonts.hpp"
#include "service/settings.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_install_family FAMILY ADDRESS...\n");
    return 2;
  }
  glyphmark::Font font;
  font.family = argv[1];
  for (int i = 2; i < argc; ++i) font.files.insert_or_assign(std::to_string(i - 2), argv[i]);
  glyphmark::FontsList list;
  list.items.push_back(std::move(font));
  std::string progress;
  const glyphmark::Settings settings = glyphmark::load_settings();
  const auto installed = list.download(progress, argv[1], {settings.ca_bundle});
  if (!installed) {
    std::fprintf(stderr, "bench_install_family: %s\n", installed.error().message().c_str());
    return 1;
  }
  return 0;
}
