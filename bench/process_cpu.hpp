#pragma once
// The CPU time a process and the processes below it (the program's WebKit
// processes) have used, read from /proc.

#include <sys/types.h>

#include <chrono>

namespace glyphmark::bench {

// CPU seconds so far, user and system, of a process and of every live
// process below it.
struct TreeCpu {
  double own = 0;
  double children = 0;
};
TreeCpu tree_cpu(pid_t root);

// The shares of one CPU that the process and its children used in a span.
struct CpuShare {
  double own = 0;
  double children = 0;
};
CpuShare share_between(const TreeCpu& before, const TreeCpu& after,
                       std::chrono::duration<double> span);

// Waits `span` (the caller's main loop, if any, does not run) and returns
// the shares used meanwhile.
CpuShare watch_cpu(pid_t root, std::chrono::milliseconds span);

}  // namespace glyphmark::bench
