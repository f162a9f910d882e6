#include "ui/still_scroll_bar.hpp"

namespace glyphmark {

namespace {

// A thumb of half-transparent grey with a margin, as GTK's own scroll bars
// draw theirs; the track stays the page's background.
constexpr const char* SCROLL_BAR_STYLE =
    "::-webkit-scrollbar { width: 12px; height: 12px; background: transparent; }"
    "::-webkit-scrollbar-thumb { background-color: rgba(128, 128, 128, 0.6);"
    " border: 3px solid transparent; border-radius: 6px; background-clip: padding-box; }"
    "::-webkit-scrollbar-corner { background: transparent; }";

}  // namespace

void add_still_scroll_bar(WebKitUserContentManager* manager) {
  WebKitUserStyleSheet* sheet =
      webkit_user_style_sheet_new(SCROLL_BAR_STYLE, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(manager, sheet);
  webkit_user_style_sheet_unref(sheet);
}

}  // namespace glyphmark
