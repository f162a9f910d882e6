#pragma once
// The front end's events. Signal handlers only send these; the event loop
// turns each into one action. The variant index is the event's fixed tag.

#include <cstdint>
#include <variant>

#include "catalogue/fonts.hpp"

namespace glyphmark {

namespace event {
struct FilterCategories {};
struct Install {};
struct SelectRow {
  std::uint64_t row;
};
struct Sort {
  Sorting sorting;
};
struct UpdatePreview {};
struct Uninstall {};
struct RefreshFontCache {};
struct PreviewEnded {};
struct ClearSearch {};
#ifdef GLYPHMARK_EVENT_WITHOUT_ACTION
struct WithoutAction {};  // the build's check that such an event does not compile
#endif
}  // namespace event

using Event = std::variant<event::FilterCategories, event::Install, event::SelectRow, event::Sort,
                           event::UpdatePreview, event::Uninstall, event::RefreshFontCache,
                           event::PreviewEnded, event::ClearSearch
#ifdef GLYPHMARK_EVENT_WITHOUT_ACTION
                           ,
                           event::WithoutAction
#endif
                           >;

// The tags are fixed: a new event goes at the end.
static_assert(Event(event::FilterCategories{}).index() == 0);
static_assert(Event(event::Install{}).index() == 1);
static_assert(Event(event::SelectRow{}).index() == 2);
static_assert(Event(event::Sort{}).index() == 3);
static_assert(Event(event::UpdatePreview{}).index() == 4);
static_assert(Event(event::Uninstall{}).index() == 5);
static_assert(Event(event::RefreshFontCache{}).index() == 6);
static_assert(Event(event::PreviewEnded{}).index() == 7);
static_assert(Event(event::ClearSearch{}).index() == 8);

// A request for one run of fc-cache.
struct RefreshRequest {};

}  // namespace glyphmark
