#pragma once
// Rebuilding fontconfig's cache after the font directory changed.

#include <functional>

#include "base/result.hpp"

namespace glyphmark {

// Called on the thread-default main context once the child has ended, with
// its wait status (0 for a clean exit; see g_subprocess_get_status), or with
// the error that kept it from starting or its end from being observed.
using FcCacheDone = std::function<void(Result<int> status)>;

// Starts "fc-cache -f" from the search path, sharing our standard streams, and
// returns at once; `done` runs later from the main context.
void run_fc_cache(FcCacheDone done);

}  // namespace glyphmark
