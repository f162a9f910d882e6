#pragma once
// The event loop: on its first run it wires the signals and shows the window;
// afterwards it takes one event at a time, in order, and runs its action.

#include <functional>
#include <optional>

#include "channel.hpp"
#include "ui/app.hpp"
#include "ui/events.hpp"

namespace glyphmark {

// Runs the action that an event stands for. RefreshFontCache never gets here;
// the loop serves it itself.
using Actions = std::function<void(App& app, const Event& event)>;

// The application object's own actions.
void run_app_action(App& app, const Event& event);

struct EventLoop {
  App app;
  // Held until the first run hands it to the signal wiring; its presence
  // means the first run is still to come.
  std::optional<Sender<Event>> wiring_sender;
  Receiver<Event> events;
  Sender<RefreshRequest> refresh;
  Actions actions = run_app_action;
};

EventLoop make_event_loop(App app, Sender<Event> wiring_sender, Receiver<Event> events,
                          Sender<RefreshRequest> refresh, Actions actions = run_app_action);

// Whether step() has something to do: the first run, an event, or the close.
bool ready(const EventLoop& loop);

// The first run, or else one queued event. Returns false once the event
// channel is closed: the loop has ended and its state may be released.
bool step(EventLoop& loop);

}  // namespace glyphmark
