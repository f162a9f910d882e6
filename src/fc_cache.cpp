// Not written yet.
#include "fc_cache.hpp"

namespace glyphmark {
void run_fc_cache(FcCacheDone done) { done(Error("not implemented")); }
}  // namespace glyphmark
