#include "ui/event_loop.hpp"

#include <type_traits>
#include <utility>

#include "ui/action_helpers.hpp"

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

}  // namespace

void run_app_action(App& app, const Event& event) {
  std::visit(
      [&app](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, event::FilterCategories>) app.filter_categories();
        if constexpr (std::is_same_v<E, event::Install>) app.install();
        if constexpr (std::is_same_v<E, event::SelectRow>) app.select_row(e.row);
        if constexpr (std::is_same_v<E, event::Sort>) app.sort(e.sorting);
        if constexpr (std::is_same_v<E, event::UpdatePreview>) app.update_preview();
        if constexpr (std::is_same_v<E, event::Uninstall>) app.uninstall();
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
    loop.refresh.send(RefreshRequest{});
  } else {
    loop.actions(loop.app, *event);
  }
  return true;
}

}  // namespace glyphmark
