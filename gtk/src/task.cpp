#include "task.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "base/glib_glue.hpp"

namespace glyphmark {

namespace {

// Each half is released as soon as it has ended.
struct Task {
  std::optional<FontCacheWorker> worker;
  std::optional<EventLoop> loop;
};

// The source itself only points at the task; the callback data owns it.
struct TaskSource {
  GSource source;
  Task* task;
};

bool task_ready(const Task& task) {
  return (task.worker && task.worker->ready()) || (task.loop && ready(*task.loop));
}

gboolean prepare(GSource* source, gint* timeout) noexcept {
  *timeout = -1;
  return task_ready(*reinterpret_cast<TaskSource*>(source)->task);
}

gboolean check(GSource* source) noexcept {
  return task_ready(*reinterpret_cast<TaskSource*>(source)->task);
}

gboolean dispatch(GSource*, GSourceFunc callback, gpointer data) noexcept {
  return callback(data);
}

gboolean run_task(gpointer data) noexcept {
  Task& task = *static_cast<Task*>(data);
  if (task.worker && !task.worker->advance()) task.worker.reset();
  if (task.loop && !step(*task.loop)) task.loop.reset();
  return task.worker || task.loop ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void free_task(gpointer data) noexcept {
  const std::unique_ptr<Task> task(static_cast<Task*>(data));
}

// GLib reads the table for as long as the source lives.
GSourceFuncs task_funcs = {prepare, check, dispatch, nullptr, nullptr, nullptr};

}  // namespace

guint attach_task(FontCacheWorker worker, EventLoop loop) {
  auto task = std::make_unique<Task>(Task{std::move(worker), std::move(loop)});
  const GSourcePtr source(g_source_new(&task_funcs, sizeof(TaskSource)));
  reinterpret_cast<TaskSource*>(source.get())->task = task.get();
  g_source_set_name(source.get(), "glyphmark task");
  g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
  // The source owns the task from here on and frees it when it is destroyed.
  g_source_set_callback(source.get(), run_task, task.release(), free_task);
  return g_source_attach(source.get(), nullptr);
}

}  // namespace glyphmark
