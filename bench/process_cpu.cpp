#include "process_cpu.hpp"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace glyphmark::bench {

namespace {

struct ProcessTimes {
  double cpu = 0;  // seconds
  pid_t parent = 0;
};

std::optional<ProcessTimes> process_times(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // The fields after the command name, which is in parentheses and may hold
  // spaces; the parent, utime and stime are the 4th, 14th and 15th of the
  // whole line.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  ProcessTimes times;
  for (int index = 3; fields >> field; ++index) {
    if (index == 4) times.parent = static_cast<pid_t>(std::stol(field));
    if (index == 14) user = std::stoull(field);
    if (index == 15) {
      system = std::stoull(field);
      break;
    }
  }
  times.cpu = static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
  return times;
}

std::map<pid_t, ProcessTimes> every_process() {
  std::map<pid_t, ProcessTimes> all;
  DIR* proc = opendir("/proc");
  if (!proc) return all;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
    if (pid <= 0) continue;
    if (std::optional<ProcessTimes> times = process_times(pid)) all[pid] = *times;
  }
  closedir(proc);
  return all;
}

}  // namespace

TreeCpu tree_cpu(pid_t root) {
  const std::map<pid_t, ProcessTimes> all = every_process();
  auto below_root = [&](pid_t pid) {
    // WebKit's processes are the program's children; a bound keeps a cycle
    // of reused ids from looping.
    for (int depth = 0; pid > 1 && depth < 16; ++depth) {
      const auto found = all.find(pid);
      if (found == all.end()) return false;
      pid = found->second.parent;
      if (pid == root) return true;
    }
    return false;
  };
  TreeCpu cpu;
  for (const auto& [pid, times] : all) {
    if (pid == root)
      cpu.own += times.cpu;
    else if (below_root(pid))
      cpu.children += times.cpu;
  }
  return cpu;
}

CpuShare share_between(const TreeCpu& before, const TreeCpu& after,
                       std::chrono::duration<double> span) {
  return {(after.own - before.own) / span.count(),
          (after.children - before.children) / span.count()};
}

CpuShare watch_cpu(pid_t root, std::chrono::milliseconds span) {
  const TreeCpu before = tree_cpu(root);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(span);
  return share_between(before, tree_cpu(root), std::chrono::steady_clock::now() - start);
}

}  // namespace glyphmark::bench
