#pragma once
// The front end's one task: a main-context source that carries the font-cache
// worker and the event loop side by side, advancing the worker first.

#include <glib.h>

#include "ui/event_loop.hpp"
#include "worker.hpp"

namespace glyphmark {

// Attaches the task to the default main context at G_PRIORITY_DEFAULT and
// returns its source id. The source owns both halves; it removes itself once
// both have ended.
guint attach_task(FontCacheWorker worker, EventLoop loop);

}  // namespace glyphmark
