#pragma once
// Running another program to its end, for whole-process figures.

#include <string>
#include <vector>

namespace glyphmark::bench {

struct Finished {
  bool succeeded = false;  // exited with status 0
  double seconds = 0;      // from the program's first instruction to its exit
  long peak_rss_kib = 0;   // the program's own largest resident set
};

// Runs `argv` (looked up on PATH) with this process's environment and waits
// for it. The child is traced only at its exec and its exit: the clock starts
// once its image is loaded, so neither fork nor exec counts, and its peak
// memory is read before it is gone. (getrusage would not do: the high-water
// mark it reports carries over the parent's across the exec.)
Finished run_to_end(const std::vector<std::string>& argv);

}  // namespace glyphmark::bench
