#include "spawn.hpp"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

namespace glyphmark::bench {

namespace {

// VmHWM of a live process, in KiB.
long peak_rss_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return 0;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return status;
}

}  // namespace

Finished run_to_end(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  Finished finished;
  const pid_t pid = fork();
  if (pid < 0) return finished;
  if (pid == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // Stopped at the exec: the image is loaded, nothing of it has run yet.
  int status = wait_for(pid);
  if (!WIFSTOPPED(status)) return finished;
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
  const auto start = std::chrono::steady_clock::now();
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  for (;;) {
    status = wait_for(pid);
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      finished.seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      finished.peak_rss_kib = peak_rss_kib(pid);
      ptrace(PTRACE_CONT, pid, nullptr, nullptr);
      continue;
    }
    // Any other stop is a signal for the child: hand it on.
    ptrace(PTRACE_CONT, pid, nullptr, WSTOPSIG(status));
  }
  finished.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return finished;
}

}  // namespace glyphmark::bench
