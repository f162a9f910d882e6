#include "app_events.hpp"

#include <type_traits>

#include "catalogue.hpp"

namespace glyphmark::testing {

namespace {

CatalogueFamily family(const std::string& name, std::string category) {
  return catalogue_family(name, std::move(category),
                          {{"regular", "http://127.0.0.1:9/" + name + ".ttf"}});
}

}  // namespace

FontsList small_catalogue() {
  return fonts_list_of(
      {family("Abel", "sans-serif"), family("Bitter", "serif"), family("Cabin", "sans-serif")});
}

TestApp make_test_app() {
  auto [sender, events] = make_channel<Event>();
  // Nothing listens on these ports, and without a key no catalogue request is
  // even sent.
  Service nowhere{"https://127.0.0.1:9", Error("no API key"), {}};
  App app = App::create(small_catalogue(), "/nonexistent/fonts/", sender, std::move(nowhere),
                        "http://127.0.0.1:9");
  return TestApp{std::move(app), std::move(sender), std::move(events)};
}

const char* sorting_name(Sorting sorting) {
  switch (sorting) {
    case Sorting::Alpha:
      return "Alpha";
    case Sorting::Date:
      return "Date";
    case Sorting::Popularity:
      return "Popularity";
    case Sorting::Trending:
      return "Trending";
  }
  return "invalid";
}

std::string describe(const Event& event) {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, event::FilterCategories>) return "FilterCategories";
        if constexpr (std::is_same_v<E, event::Install>) return "Install";
        if constexpr (std::is_same_v<E, event::SelectRow>)
          return "SelectRow(" + std::to_string(e.row) + ")";
        if constexpr (std::is_same_v<E, event::Sort>)
          return std::string("Sort(") + sorting_name(e.sorting) + ")";
        if constexpr (std::is_same_v<E, event::UpdatePreview>) return "UpdatePreview";
        if constexpr (std::is_same_v<E, event::Uninstall>) return "Uninstall";
        if constexpr (std::is_same_v<E, event::RefreshFontCache>) return "RefreshFontCache";
        if constexpr (std::is_same_v<E, event::PreviewEnded>) return "PreviewEnded";
        if constexpr (std::is_same_v<E, event::ClearSearch>) return "ClearSearch";
      },
      event);
}

std::vector<std::string> drain(Receiver<Event>& events) {
  std::vector<std::string> sent;
  while (std::optional<Event> event = events.try_receive()) sent.push_back(describe(*event));
  return sent;
}

}  // namespace glyphmark::testing
