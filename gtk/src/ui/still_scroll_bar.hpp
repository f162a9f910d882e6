#pragma once
// The preview's scroll bar. WebKit's overlay scroll bar fades out after
// every load of a page taller than the view, and the web process repaints
// it frame by frame meanwhile. GTK_OVERLAY_SCROLLING=0 would stop the fade
// but is read by every GTK widget of the process, the family list's scroll
// bar too. A page with a scroll bar styled by its own rules has one that
// stays as drawn.

#include <webkit2/webkit2.h>

namespace glyphmark {

// Gives every page shown through `manager` a plain scroll bar that does
// not fade, in colours that read on a light and a dark page.
void add_still_scroll_bar(WebKitUserContentManager* manager);

}  // namespace glyphmark
