// glyphmark-launcher PROGRAM [ARGUMENT...]: what the desktop entry runs, so
// that a person who never sees a terminal sees what the program says.
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>

#include "launcher.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: glyphmark-launcher PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const glyphmark::launcher::Ending ending = glyphmark::launcher::launch(argv + 1);
  if (ending.signal) {
    // Ended as the program did; its core, if any, is the program's.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    signal(ending.signal, SIG_DFL);
    raise(ending.signal);
  }
  return ending.status;
}
