/*
 * Starts a child process through GIO and turns its end into two flags that the waiting methods
 * poll while the main loop runs. One asynchronous call collects the output and sets finished_, the
 * other notes the exit and sets exited_; they are apart because children left behind can hold the
 * pipes open after the program itself has gone. Both calls and the key timer carry a raw pointer
 * to the object, so the destructor settles the calls and removes the timer before the members go.
 */
#include "program.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "gtk_test.hpp"

namespace glyphmark::testing {

namespace {

// Often enough to see each helper process a web view starts.
constexpr guint KEY_LOOK_INTERVAL_MS = 50;

// Runs in the child between fork and exec: only async-signal-safe calls.
void drop_to_user(gpointer data) noexcept {
  // One number serves as both group and user id. The order matters: setgroups and setgid need the
  // privilege that setuid gives up, so setuid comes last. On failure _exit ends the child before
  // exec, without running the exit handlers it inherited from the test process.
  const auto id = static_cast<uid_t>(GPOINTER_TO_UINT(data));
  if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(127);
}

}  // namespace

Program::Program(const std::string& executable, const std::vector<std::string>& args,
                 const EnvChanges& env, std::optional<uid_t> user) {
  Ref<GSubprocessLauncher> launcher = take_ref(g_subprocess_launcher_new(
      GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE)));
  for (const auto& [name, value] : env) {
    if (value)
      g_subprocess_launcher_setenv(launcher.get(), name.c_str(), value->c_str(), TRUE);
    else
      g_subprocess_launcher_unsetenv(launcher.get(), name.c_str());
  }
  if (user) {
    g_subprocess_launcher_set_child_setup(launcher.get(), drop_to_user, GUINT_TO_POINTER(*user),
                                          nullptr);
  }
  std::vector<const char*> argv{executable.c_str()};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  GErrorHolder error;
  child_ = take_ref(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), error));
  if (!child_) {
    ADD_FAILURE() << "cannot start " << executable << ": " << error->message;
    // No callback will come without a child, so both flags are set here; the destructor then skips
    // its kill, which would be handed a null child_.
    finished_ = exited_ = true;
    return;
  }
  // Only a key set through `env` starts the watch; an entry that removes the variable has no value
  // and does not count.
  if (auto key = env.find("GLYPHMARK_API_KEY"); key != env.end() && key->second) {
    auto home = env.find("HOME");
    key_watch_ = std::make_unique<KeyWatch>(
        *key->second, home != env.end() && home->second ? *home->second : std::string());
    key_looks_ = g_timeout_add(KEY_LOOK_INTERVAL_MS, look_for_key, this);
  }
  g_subprocess_communicate_utf8_async(child_.get(), nullptr, nullptr, on_communicated, this);
  g_subprocess_wait_async(child_.get(), nullptr, on_exited, this);
}

Program::~Program() {
  if (!finished_ || !exited_) {
    g_subprocess_force_exit(child_.get());
    // The pending calls refer to this object; let them finish first.
    run_until([this] { return finished_ && exited_; });
  }
  // The timer goes first, since it uses key_watch_. The check comes last, when the output is
  // complete.
  if (key_looks_) g_source_remove(key_looks_);
  if (key_watch_) key_watch_->check(out_ + err_);
}

gboolean Program::look_for_key(gpointer self) noexcept {
  auto* program = static_cast<Program*>(self);
  // Keeps the source alive instead of removing it, so that key_looks_ stays a valid id for the
  // destructor to remove.
  if (program->exited_) return G_SOURCE_CONTINUE;
  const std::string pid = program->pid();
  // GLib's C code calls this noexcept function, so an escaping exception would end the whole test
  // process; it becomes a test failure instead.
  try {
    if (!pid.empty()) program->key_watch_->look_at_descendants(std::stoi(pid));
  } catch (const std::exception& e) {
    ADD_FAILURE() << "cannot look at the program's processes: " << e.what();
  }
  return G_SOURCE_CONTINUE;
}

std::string Program::pid() const {
  const char* id = child_ ? g_subprocess_get_identifier(child_.get()) : nullptr;
  return id ? id : "";
}

void Program::on_communicated(GObject*, GAsyncResult* result, gpointer self) noexcept {
  auto* program = static_cast<Program*>(self);
  char* out = nullptr;
  char* err = nullptr;
  GErrorHolder error;
  // Output that is not valid UTF-8 makes this call fail too; out_ then stays empty and err_
  // carries the reason.
  if (g_subprocess_communicate_utf8_finish(program->child_.get(), result, &out, &err, error)) {
    GCharPtr owned_out(out), owned_err(err);
    program->out_ = out ? out : "";
    program->err_ = err ? err : "";
  } else {
    program->err_ = std::string("(output not readable: ") + error->message + ")";
  }
  program->finished_ = true;
}

void Program::on_exited(GObject*, GAsyncResult* result, gpointer self) noexcept {
  auto* program = static_cast<Program*>(self);
  g_subprocess_wait_finish(program->child_.get(), result, nullptr);
  program->exited_ = true;
}

// `ended` must stay a reference to finished_ or exited_: the callbacks change the member during
// the loop, and a copy would stay false. After the kill the loop runs again so that the pending
// callback can arrive before the caller reads the results.
bool Program::await(const bool& ended, std::chrono::milliseconds bound) {
  if (run_until([&ended] { return ended; }, bound)) return true;
  ADD_FAILURE() << "the program was still running after " << bound.count() << " ms";
  g_subprocess_force_exit(child_.get());
  run_until([&ended] { return ended; });
  return false;
}

std::optional<int> Program::wait_for_exit(std::chrono::milliseconds bound) {
  if (!await(exited_, bound)) return std::nullopt;
  if (!child_ || !g_subprocess_get_if_exited(child_.get())) return std::nullopt;
  return g_subprocess_get_exit_status(child_.get());
}

Ended Program::wait(std::chrono::milliseconds bound) {
  await(finished_, bound);
  Ended ended;
  ended.out = out_;
  ended.err = err_;
  // An exit status exists only for a normal exit. After a signal, such as the kill in await, the
  // defaults false and -1 remain.
  if (child_ && g_subprocess_get_if_exited(child_.get())) {
    ended.exited = true;
    ended.status = g_subprocess_get_exit_status(child_.get());
  }
  return ended;
}

}  // namespace glyphmark::testing
