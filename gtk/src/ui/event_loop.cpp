#include "ui/event_loop.hpp"

#include <utility>

namespace glyphmark {

namespace {

void first_run(EventLoop& loop) {
  App& app = loop.app;
  app.connect_events(*std::move(loop.wiring_sender));
  loop.wiring_sender.reset();
  gtk_widget_show_all(app.window.as<GtkWidget>());
  // No family is selected yet, so neither button has anything to act on.
  set_buttons(app.header, false, false);
}

// One lambda per event, and no catch-all: an event without its action does
// not compile.
template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace

void run_app_action(App& app, const Event& event) {
  std::visit(Overloaded{
                 [&app](const event::FilterCategories&) { app.filter_categories(); },
                 [&app](const event::Install&) { app.install(); },
                 [&app](const event::SelectRow& e) { app.select_row(e.row); },
                 [&app](const event::Sort& e) { app.sort(e.sorting); },
                 [&app](const event::UpdatePreview&) { app.update_preview(); },
                 [&app](const event::Uninstall&) { app.uninstall(); },
                 // The loop serves it before any action is asked for.
                 [](const event::RefreshFontCache&) {},
                 [&app](const event::PreviewEnded&) { app.preview_ended(); },
                 [&app](const event::ClearSearch&) { app.clear_search(); },
             },
             event);
}

EventLoop make_event_loop(App app, Sender<Event> wiring_sender, Receiver<Event> events,
                          Sender<RefreshRequest> refresh, Actions actions) {
  return EventLoop{std::move(app), std::move(wiring_sender), std::move(events), std::move(refresh),
                   std::move(actions)};
}

bool ready(const EventLoop& loop) {
  return loop.wiring_sender || loop.events.ready();
}

bool step(EventLoop& loop) {
  if (loop.wiring_sender) {
    first_run(loop);
    return true;
  }
  if (loop.events.closed()) return false;
  std::optional<Event> event = loop.events.try_receive();
  if (!event) return true;
  if (std::holds_alternative<event::RefreshFontCache>(*event)) {
    // A refresh that cannot be queued is tried again after the next change.
    loop.refresh.send(RefreshRequest{});
  } else {
    loop.actions(loop.app, *event);
  }
  return true;
}

}  // namespace glyphmark
