// Catalogue text written to break out of the preview page's CSS, rendered in
// the real web view: the page must keep its rules, and the view must fetch
// nothing but the family's stylesheet.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "main_loop.hpp"

namespace glyphmark::testing {
namespace {

using namespace std::string_literals;

// What the page looks like from inside, one fact a line. The first style
// element must hold the body, html and p rules and one rule per block, each
// block matched by its own rule; nothing injected may take effect.
constexpr const char* PAGE_FACTS = R"((() => {
  const styles = document.querySelectorAll('style');
  const rules = Array.from(styles[0].sheet.cssRules);
  const blocks = Array.from(document.querySelectorAll('div'));
  const own = blocks.every((block, i) => rules[3 + i] && block.matches(rules[3 + i].selectorText)
      && blocks.filter(other => other.matches(rules[3 + i].selectorText)).length
         == blocks.filter(other => other.id == block.id).length);
  return [
    'styles ' + styles.length,
    'links ' + document.querySelectorAll('link').length,
    'other elements ' + document.querySelectorAll('img, script, iframe, object').length,
    'rules ' + rules.length,
    'blocks ' + blocks.length,
    'body rule ' + rules[0].selectorText + ' ' + rules[0].style.length,
    'own rules ' + own,
    'headings ' + blocks.map(block => block.id + '=' + block.querySelector('h3').textContent)
        .join('|'),
    'background ' + getComputedStyle(document.body).backgroundImage,
    'color ' + getComputedStyle(document.body).color,
  ].join('\n');
})())";

struct Hostile {
  std::string family;
  std::vector<std::string> variants;
  std::vector<std::string> codes;  // as the page should name them, sorted
};

std::string facts(const Hostile& h, const std::string& dark_color) {
  std::string headings;
  for (const std::string& code : h.codes)
    headings += (headings.empty() ? "" : "|") + ("w" + code) + "=" + code;
  const std::string count = std::to_string(h.codes.size());
  return "styles 2\nlinks 1\nother elements 0\nrules " + std::to_string(3 + h.codes.size()) +
         "\nblocks " + count + "\nbody rule body 2\nown rules true\nheadings " + headings +
         "\nbackground none\ncolor " + dark_color;
}

class PreviewPageTest : public AppTest {};

TEST_F(PreviewPageTest, HostileNamesNeitherAddRulesNorFetchAnything) {
  // Every address an injected rule could make the view fetch is on the
  // stylesheet server, which records it.
  const std::string evil = stylesheet_base() + "/evil";
  const std::string url = "url(" + evil + ")";
  const std::vector<Hostile> cases = {
      {"Quote'; } body { background-image: " + url + "; color: rgb(1, 2, 3) } x { y: '",
       {"regular"},
       {"400"}},
      {"Slash\\'; } body { background-image: " + url + " } \\", {"regular"}, {"400"}},
      {"Line\n} body { background-image: " + url + " }\n", {"regular"}, {"400"}},
      {"Nul\\0'"s + '\0' + "'; } body { background-image: " + url + " }", {"regular"}, {"400"}},
      {"Style</style><style>body { background-image: " + url + " }</style>", {"regular"}, {"400"}},
      {"Import'; } @import url(" + evil + ".css); x { y: '", {"regular"}, {"400"}},
      {"Codes",
       {"1 { } body { background-image: " + url + " } #x2",
        "3; background-image: " + url + "; x: 4",
        "5</style><style>body { background-image: " + url + " }</style>6", "\\7", "{8", "9}9",
        "\n0", "'6'"},
       {"\n0", "'6", "1 { } body { background-image: " + url + " } #x2",
        "3; background-image: " + url + "; x: 4",
        "5</style><style>body { background-image: " + url + " }</style>6", "9}9", "\\7", "{8"}},
  };
  std::vector<Family> catalogue;
  for (const Hostile& h : cases) catalogue.push_back({h.family, "serif", h.variants});
  ASSERT_NO_FATAL_FAILURE(start(catalogue));

  for (std::size_t row = 0; row < cases.size(); ++row) {
    SCOPED_TRACE(cases[row].family);
    const int loads = finished_loads();
    app().select_row(row);
    ASSERT_TRUE(wait_for_load(loads));
    EXPECT_EQ(evaluate(PAGE_FACTS), facts(cases[row], "rgb(0, 0, 0)"));
  }

  // The one fetch every page makes is the family's stylesheet: seen, and
  // nothing else asked for.
  EXPECT_TRUE(run_until([&] { return !stylesheet_requests().empty(); }));
  for (const std::string& request : stylesheet_requests())
    EXPECT_EQ(request.rfind("/css?family=", 0), 0u) << request;
}

}  // namespace
}  // namespace glyphmark::testing
