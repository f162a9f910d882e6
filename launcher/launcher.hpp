#pragma once
// The program run as a child: the same environment, standard input and
// output; its standard error passed through unchanged and also shown, burst
// by burst, as desktop notifications; a start-up failure with what to do.

namespace glyphmark::launcher {

// How the program ended: its exit status, or the signal that killed it.
struct Ending {
  int status = 0;
  int signal = 0;  // 0: it exited
};

// Runs `argv` (the program, its arguments, then a null pointer) to its end.
// A program that cannot be started at all ends with status 127.
Ending launch(const char* const* argv);

}  // namespace glyphmark::launcher
