#include "store/fc_cache.hpp"

#include <gio/gio.h>

#include <memory>
#include <utility>

#include "base/glib_glue.hpp"

namespace glyphmark {

namespace {

// A started child and whom to tell when it has ended.
struct Run {
  Ref<GSubprocess> child;
  FcCacheDone done;
};

// A child that could not be started, and whom to tell.
struct StartFailure {
  FcCacheDone done;
  Error error;
};

void on_child_ended(GObject*, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<Run> run(static_cast<Run*>(data));
  GErrorHolder error;
  if (!g_subprocess_wait_finish(run->child.get(), result, error)) {
    run->done(Error(error->message));
    return;
  }
  run->done(g_subprocess_get_status(run->child.get()));
}

gboolean report_start_failure(gpointer data) noexcept {
  std::unique_ptr<StartFailure> failure(static_cast<StartFailure*>(data));
  failure->done(std::move(failure->error));
  return G_SOURCE_REMOVE;
}

// A failure to start is delivered from the main context too, so that the
// caller sees one way of completion and is never called back re-entrantly.
void deliver_later(std::unique_ptr<StartFailure> failure) {
  const GSourcePtr idle(g_idle_source_new());
  g_source_set_callback(idle.get(), report_start_failure, failure.release(), nullptr);
  const GMainContextPtr context(g_main_context_ref_thread_default());
  g_source_attach(idle.get(), context.get());
}

}  // namespace

void run_fc_cache(FcCacheDone done) {
  GErrorHolder error;
  auto child = take_ref(
      g_subprocess_new(G_SUBPROCESS_FLAGS_STDIN_INHERIT, error, "fc-cache", "-f", nullptr));
  if (!child) {
    deliver_later(
        std::make_unique<StartFailure>(StartFailure{std::move(done), Error(error->message)}));
    return;
  }
  GSubprocess* raw_child = child.get();
  auto run = std::make_unique<Run>(Run{std::move(child), std::move(done)});
  g_subprocess_wait_async(raw_child, nullptr, on_child_ended, run.release());
}

}  // namespace glyphmark
