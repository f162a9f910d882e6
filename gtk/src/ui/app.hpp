#pragma once
// The application object: the window, its widgets, the catalogue shown and
// the little state that the actions share. Only the event loop calls it.
//
// How an event flows. A control's signal (Install's "clicked", say) runs a
// handler in ui/connected.cpp, wired by connect_events, that does nothing but
// send its event (ui/events.hpp) on a channel (channel.hpp) and return. The
// one task (task.cpp), a main-context source, sees the channel ready and
// steps the event loop (ui/event_loop.cpp), which takes one event at a time,
// in order, and runs its action on this object (ui/app_actions.cpp:
// App::install); RefreshFontCache alone it passes on to the font-cache
// worker (worker.cpp) over a channel of its own. So no action runs inside
// another's signal, and an action that sends an event has it run after it.

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>

#include "catalogue/fonts.hpp"
#include "channel.hpp"
#include "gtk_glue.hpp"
#include "service/obtain.hpp"
#include "ui/click_guard.hpp"
#include "ui/events.hpp"
#include "ui/main_view.hpp"
#include "ui/widgets/header.hpp"

namespace glyphmark {

struct App {
  Ref<GtkWindow> window;
  Header header;
  Main main;
  FontsList fonts_archive;
  std::uint64_t current = 0;
  std::string font_dir;
  Sender<Event> sender;
  // The order of the list shown, where a failed re-sort puts the sort box back.
  Sorting shown_order = Sorting::Trending;
  // Where the catalogue comes from, and how the font files are fetched too.
  Service service;
  // The CSS API's scheme, host and port, which the preview links to.
  std::string css_base;
  // Shared with the press filter of Install and Uninstall.
  std::shared_ptr<ClickGuard> clicks = std::make_shared<ClickGuard>();
  // The page shown was drawn again after its web process ended, and nothing
  // the person chose has changed it since.
  bool preview_redrawn = false;

  // Builds the window around the widgets, not shown; only "delete-event" is
  // connected (it quits the GTK main loop).
  static App create(FontsList fonts_archive, std::string font_dir, Sender<Event> sender,
                    Service service, std::string css_base);

  // Connects every control's signal to a handler that only sends its event.
  // Defined in connected.cpp, beside the handlers.
  void connect_events(Sender<Event> events);

  // The actions, defined in app_actions.cpp.
  void filter_categories();
  void clear_search();
  void sort(Sorting sorting);
  void select_row(std::uint64_t index);
  void update_preview();
  void preview_ended();
  void install();
  void uninstall();
};

}  // namespace glyphmark
