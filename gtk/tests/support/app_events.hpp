#pragma once
// A small catalogue to build the real application object from, and events
// written as text so that a failing check shows what was sent.

#include <string>
#include <vector>

#include "catalogue/fonts.hpp"
#include "channel.hpp"
#include "ui/app.hpp"
#include "ui/events.hpp"

namespace glyphmark::testing {

// Three families in two categories; nothing is fetched.
FontsList small_catalogue();

// The real application object, built from small_catalogue() with a made-up
// font directory, and the ends of its event channel that App does not hold.
struct TestApp {
  App app;
  Sender<Event> sender;
  Receiver<Event> events;
};
TestApp make_test_app();

// "Alpha", "Date", "Popularity" or "Trending".
const char* sorting_name(Sorting sorting);

// "SelectRow(2)", "Sort(Alpha)", "UpdatePreview", ...
std::string describe(const Event& event);

// Every event queued so far, taken out of the channel.
std::vector<std::string> drain(Receiver<Event>& events);

}  // namespace glyphmark::testing
