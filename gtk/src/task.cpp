#include "task.hpp"

#include <optional>
#include <utility>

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
  delete static_cast<Task*>(data);
}

// GLib reads the table for as long as the source lives.
GSourceFuncs task_funcs = {prepare, check, dispatch, nullptr, nullptr, nullptr};

}  // namespace

guint attach_task(FontCacheWorker worker, EventLoop loop) {
  auto* task = new Task{std::move(worker), std::move(loop)};
  GSource* source = g_source_new(&task_funcs, sizeof(TaskSource));
  reinterpret_cast<TaskSource*>(source)->task = task;
  g_source_set_name(source, "glyphmark task");
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_task, task, free_task);
  guint id = g_source_attach(source, nullptr);
  g_source_unref(source);
  return id;
}

}  // namespace glyphmark
