#pragma once
// The built program run as a whole process: its environment given variable by
// variable, optionally under another user id, its output captured and
// its end awaited with the main loop running and a time bound.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/glib_glue.hpp"
#include "key_watch.hpp"
#include "main_loop.hpp"

#include <gio/gio.h>

namespace glyphmark::testing {

// Variables to set (a value) or remove (nothing) in the child's environment,
// on top of this process's own.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

struct Ended {
  bool exited = false;  // false: killed by a signal, or still running at the bound
  int status = -1;      // the exit status when exited
  std::string out;      // everything written to standard output
  std::string err;      // everything written to standard error
};

class Program {
 public:
  // Starts `executable` with `args`. With `user`, the child drops to that
  // user and group id (and no supplementary groups) before exec. Started with
  // GLYPHMARK_API_KEY, the test fails if the key shows in the output, in a
  // file under the HOME it was given or in the environment of any process it
  // starts (looked at whenever the main loop runs while it does).
  Program(const std::string& executable, const std::vector<std::string>& args,
          const EnvChanges& env, std::optional<uid_t> user = std::nullopt);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool running() const { return !finished_; }
  // The child's process id, as text.
  std::string pid() const;

  // Iterates the main context until the program has ended and its output is
  // closed; kills it when it outlives `bound`.
  Ended wait(std::chrono::milliseconds bound = std::chrono::seconds(30));

  // Iterates until the program itself has ended, even while children it left
  // behind hold its output open. Its exit status; nothing when it was killed
  // by a signal or outlived `bound` (then it is killed).
  std::optional<int> wait_for_exit(std::chrono::milliseconds bound = std::chrono::seconds(30));

  // How many processes started by the program have had their environment
  // looked at for the key so far.
  std::size_t descendants_seen() const { return key_watch_ ? key_watch_->descendants_seen() : 0; }

 private:
  // Iterates until `ended` holds. A program that outlives `bound` fails the
  // test and is killed; false then.
  bool await(const bool& ended, std::chrono::milliseconds bound);
  static void on_communicated(GObject* source, GAsyncResult* result, gpointer self) noexcept;
  static void on_exited(GObject* source, GAsyncResult* result, gpointer self) noexcept;
  static gboolean look_for_key(gpointer self) noexcept;

  Ref<GSubprocess> child_;
  bool finished_ = false;  // ended, and its output read to the end
  bool exited_ = false;
  std::string out_, err_;
  std::unique_ptr<KeyWatch> key_watch_;
  guint key_looks_ = 0;  // the timer that looks at the descendants
};

}  // namespace glyphmark::testing
