// The demo catalogue server's three interfaces, read the way the program
// reads them: the list through the library's own fetch and reader, the
// stylesheet and the font files over loopback HTTP.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>
#include <sys/stat.h>

#include "demo_cache.hpp"
#include "demo_catalogue.hpp"
#include "demo_routes.hpp"
#include "servers.hpp"
#include "service/obtain.hpp"
#include "temp_home.hpp"

namespace glyphmark {
namespace {

// The refusal test needs this to pass as a well-formed key while the same text with one letter
// added, or a much shorter word, is turned away, so its length matters.
constexpr const char* DEMO_KEY = "offline-demo-key-not-a-real-service-key";

// Each test gets its own server, client and service description. The server is up before any
// routes exist, because the catalogue's addresses are built from its base URL; serve() then loads
// the catalogue and adds the routes.
class DemoCatalogueTest : public ::testing::Test {
 protected:
  // Serves `catalogue`, or the manifest's families when there is none.
  void serve(std::optional<demo::DemoCatalogue> catalogue = std::nullopt) {
    if (!catalogue) {
      auto loaded = demo::load_manifest(DEMO_MANIFEST, server_->base_url());
      // ASSERT_TRUE compiles only in a function returning void, so serve() reports a bad manifest
      // through the test framework and not by a return value.
      ASSERT_TRUE(loaded) << loaded.error().message();
      catalogue = std::move(loaded).value();
    }
    // Shared and const: the tests compare answers with the very object the routes were given.
    catalogue_ = std::make_shared<const demo::DemoCatalogue>(std::move(*catalogue));
    demo::add_routes(catalogue_, [this](const std::string& pattern, demo::Handler handler) {
      server_->on_get(pattern, std::move(handler));
    });
  }

  // A GET exactly as written, percent signs and all.
  httplib::Result get(const std::string& target, const httplib::Headers& headers = {}) {
    client_.set_url_encode(false);
    // The result is empty when no response came at all, so callers assert it before looking at the
    // status or body.
    return client_.Get(target.c_str(), headers);
  }

  // Has to stay the first member: the initialisers of client_ and service_ call base_url() on it,
  // and members are built in the order of declaration. Destruction runs the other way, so the
  // client goes before its server.
  std::unique_ptr<testing::TestServer> server_ = testing::TestServer::http();
  httplib::Client client_{server_->base_url()};
  // Null until serve() has run; a test that reads it calls serve() first.
  std::shared_ptr<const demo::DemoCatalogue> catalogue_;
  const Service service_{server_->base_url(), std::string(DEMO_KEY), {}};
};

// An @font-face rule of a stylesheet laid out as the service lays it out.
struct FaceRule {
  // Kept as the text found between the fixed parts of the rule, so a weight is "400" and not a
  // number.
  std::string style, weight, url;
};

// The rules for `family`, in their order; a rule of another shape ends them.
std::vector<FaceRule> face_rules(const std::string& css, const std::string& family) {
  // The family's name is part of the text searched for, so rules of other families in the same
  // stylesheet are passed over.
  const std::string head = "@font-face {\n  font-family: '" + family + "';\n  font-style: ";
  std::vector<FaceRule> rules;
  // `at` only moves forward: past the head here, then past each field, so the next search starts
  // behind the rule just read.
  for (std::size_t at = css.find(head); at != std::string::npos; at = css.find(head, at)) {
    at += head.size();
    // Takes the text up to `end` and steps over `end`. On "normal;\n  font-weight: 400;" the first
    // call gives "normal" and leaves `at` on the "4". When `end` is not found, `value` and `at`
    // stay as they were.
    auto field = [&](std::string& value, std::string_view end) {
      const std::size_t stop = css.find(end, at);
      if (stop == std::string::npos) return false;
      value = css.substr(at, stop - at);
      at = stop + end.size();
      return true;
    };
    FaceRule rule;
    // The || runs the three reads from left to right, which has to match the order of the lines in
    // the rule, and stops at the first that fails. A half-read rule is never added to the result.
    if (!field(rule.style, ";\n  font-weight: ") || !field(rule.weight, ";\n  src: url(") ||
        !field(rule.url, ") format('truetype');\n}\n"))
      break;
    rules.push_back(std::move(rule));
  }
  return rules;
}

// A strong entity tag: quoted visible characters other than the quote.
bool is_strong_tag(const std::string& tag) {
  // The size check refuses a lone quote, whose front and back are the same character, and the
  // empty tag "". A weak tag such as W/"abc" fails on its first character. The quote itself lies
  // between '!' and '#' in ASCII, hence the gap in the range.
  return tag.size() > 2 && tag.front() == '"' && tag.back() == '"' &&
         std::all_of(tag.begin() + 1, tag.end() - 1,
                     [](char c) { return c == '!' || (c >= '#' && c <= '~'); });
}

// Keeps the list's own order, so comparing two results compares the sorting as well as the
// families.
std::vector<std::string> names_of(const FontsList& list) {
  std::vector<std::string> names;
  for (const Font& font : list.items) names.push_back(font.family);
  return names;
}

TEST_F(DemoCatalogueTest, TheProgramReadsEachOrderAsADifferentOrderOfTheSameFamilies) {
  serve();
  std::set<std::string> categories;
  for (const auto& family : catalogue_->families) categories.insert(family.category);
  std::vector<std::vector<std::string>> orders;
  for (Sorting sorting : {Sorting::Alpha, Sorting::Date, Sorting::Popularity, Sorting::Trending}) {
    // The enumerator's value doubles as the index into the demo's order words and family_names(),
    // so both sides must number the orders alike.
    const auto order = static_cast<std::size_t>(sorting);
    SCOPED_TRACE(demo::ORDER_WORDS[order]);
    Result<FontsList> list = obtain(sorting, service_);
    ASSERT_TRUE(list) << long_form(list.error());
    EXPECT_EQ(names_of(*list), demo::family_names(*catalogue_, order));
    // Counts distinct categories on both sides; the set above drops repeats among families.
    EXPECT_EQ(list->get_categories().size(), categories.size());
    for (const Font& font : list->items) {
      EXPECT_EQ(font.kind, "webfonts#webfont");
      // One file for each variant: a style listed without an address, or the reverse, shows as a
      // difference in size.
      EXPECT_EQ(font.files.size(), font.variants.size()) << font.family;
    }
    orders.push_back(names_of(*list));
  }
  // Index 0 is the alphabetical order, because the loop above starts with Sorting::Alpha. It also
  // serves as the reference for the permutation checks.
  EXPECT_EQ(orders[0].size(), catalogue_->families.size());
  EXPECT_TRUE(std::is_sorted(orders[0].begin(), orders[0].end()));
  for (std::size_t a = 0; a < orders.size(); ++a) {
    EXPECT_TRUE(std::is_permutation(orders[a].begin(), orders[a].end(), orders[0].begin()));
    // Compares each pair once, six for four orders. This holds only while the catalogue's data
    // sorts differently under each order, so a manifest in which two orders coincide fails here.
    for (std::size_t b = a + 1; b < orders.size(); ++b) EXPECT_NE(orders[a], orders[b]);
  }
}

TEST_F(DemoCatalogueTest, RefusesAMissingOrMalformedKeyAndAnUnknownOrderAsTheServiceDoes) {
  serve();
  const std::string list = demo::LIST_PATH;
  // In turn: no key, a key too short, a key one character too long, and a good key with an order
  // the server does not know. The last shows that a valid key does not excuse a bad order.
  for (const std::string& target : {list + "?sort=alpha", list + "?sort=alpha&key=short",
                                    list + "?sort=alpha&key=" + std::string(DEMO_KEY) + "x",
                                    list + "?sort=newest&key=" + DEMO_KEY}) {
    SCOPED_TRACE(target);
    auto response = get(target);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 400);
    EXPECT_EQ(response->get_header_value("Content-Type"), "application/json; charset=UTF-8");
    rapidjson::Document parsed;
    parsed.Parse(response->body.c_str());
    const rapidjson::Value& body = parsed;
    auto error = body.IsObject() ? body.FindMember("error") : body.MemberEnd();
    ASSERT_TRUE(error != body.MemberEnd() && error->value.IsObject()) << response->body;
    auto code = error->value.FindMember("code");
    // The type is checked before GetInt(), since rapidjson asserts on a value of another type. The
    // number in the body has to repeat the HTTP status.
    ASSERT_TRUE(code != error->value.MemberEnd() && code->value.IsInt()) << response->body;
    EXPECT_EQ(code->value.GetInt(), 400) << response->body;
  }
  // Leaving the order out is allowed, unlike naming an unknown one.
  auto without_order = get(list + "?key=" + DEMO_KEY);
  ASSERT_TRUE(without_order);
  EXPECT_EQ(without_order->status, 200);
}

TEST_F(DemoCatalogueTest, TheStylesheetNamesTheFileOfEachStyleAskedAndEachFileIsServedWhole) {
  serve();
  // Five styles are asked for, with a trailing "i" for italic; four are expected back.
  auto response = get("/css?family=Noto%20Serif:400,400i,700,700i,900");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->get_header_value("Content-Type"), "text/css; charset=utf-8");

  std::vector<std::string> styles;
  for (const FaceRule& rule : face_rules(response->body, "Noto Serif")) {
    styles.push_back(rule.style + " " + rule.weight);
    // Cutting off the server's base URL leaves a path such as "/s/...", which is both the request
    // target and the key into catalogue_->files.
    const std::string path = rule.url.substr(server_->base_url().size());
    auto file = get(path);
    ASSERT_TRUE(file) << path;
    EXPECT_EQ(file->status, 200) << path;
    EXPECT_EQ(file->get_header_value("Content-Type"), "font/ttf") << path;
    // `files` leads from the served path to the font on disk. at() throws if the stylesheet names
    // a path the catalogue does not hold.
    EXPECT_EQ(file->body, testing::read_file(catalogue_->files.at(path))) << path;
    EXPECT_EQ(file->get_header_value("Content-Length"), std::to_string(file->body.size()));
  }
  // The family has no 900: that style is left out, as the service leaves it.
  EXPECT_EQ(styles,
            (std::vector<std::string>{"normal 400", "italic 400", "normal 700", "italic 700"}))
      << response->body;

  // An unknown family is an error for the whole request, whereas an unknown style of a known
  // family is merely left out of a 200 answer.
  auto unknown = get("/css?family=No%20Such%20Family:400");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 400);
}

TEST_F(DemoCatalogueTest, EveryFileOfTheCatalogueIsServedWithItsType) {
  serve();
  for (const testing::CatalogueFamily& family : catalogue_->families) {
    for (const auto& [variant, address] : family.files) {
      SCOPED_TRACE(family.family + " " + variant);
      auto file = get(address.substr(server_->base_url().size()));
      ASSERT_TRUE(file);
      EXPECT_EQ(file->status, 200);
      EXPECT_EQ(file->get_header_value("Content-Type"),
                address.ends_with(".otf") ? "font/otf" : "font/ttf");
      // A floor well above the size of an error text, so a short body sent with status 200 and a
      // font type would still fail.
      EXPECT_GT(file->body.size(), 10000u);
    }
  }
  // The directory is one that does hold a served file, lobster.otf; only the last part of the path
  // is wrong.
  auto missing = get("/s/lobster/v30/nothing.otf");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

TEST_F(DemoCatalogueTest, StylesheetsAndFilesAreCacheableAndACurrentCopyGetsNotModified) {
  serve();
  const std::string file = "/s/lobster/v30/lobster.otf";
  struct stat status = {};
  // The source file's modification time is read from disk here, to be compared with the
  // Last-Modified header the server sends for it.
  ASSERT_EQ(stat(catalogue_->files.at(file).c_str(), &status), 0);
  const struct {
    std::string target, caching;
    std::optional<std::time_t> modified;  // when the answer's source is a file
  } answers[] = {
      {"/css?family=Lobster", "public, max-age=86400", std::nullopt},
      {file, "public, max-age=31536000, immutable", status.st_mtime},
  };
  // Collects the tag of each answer, to show at the end that they differ.
  std::set<std::string> etags;
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.target);
    auto whole = get(answer.target);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->status, 200);
    EXPECT_EQ(whole->get_header_value("Cache-Control"), answer.caching);
    const std::string etag = whole->get_header_value("ETag");
    EXPECT_TRUE(is_strong_tag(etag)) << etag;
    etags.insert(etag);
    const std::string modified = whole->get_header_value("Last-Modified");
    // Where the source is no single file, as for the stylesheet, the date only has to parse; its
    // value is not compared.
    const auto when = demo::parse_http_date(modified);
    ASSERT_TRUE(when) << modified;
    if (answer.modified) {
      EXPECT_EQ(*when, *answer.modified);
    }
    // HTTP dates count whole seconds, so this is the closest date that is still too old to match.
    const std::string earlier = demo::http_date(*when - 1);

    // With a tag "abc", the rows that match do so alone, in a list, in weak form or by "*". The
    // tag without its closing quote does not match. A date that cannot be read in full, even a
    // right one with words after it, is ignored and the whole answer comes.
    const struct {
      httplib::Headers conditions;
      int status;
    } requests[] = {
        {{{"If-None-Match", etag}}, 304},
        {{{"If-None-Match", "\"other\", " + etag}}, 304},
        {{{"If-None-Match", "W/" + etag}}, 304},
        {{{"If-None-Match", "*"}}, 304},
        {{{"If-None-Match", "\"other\""}}, 200},
        {{{"If-None-Match", etag.substr(0, etag.size() - 1)}}, 200},
        {{{"If-Modified-Since", modified}}, 304},
        {{{"If-Modified-Since", earlier}}, 200},
        {{{"If-Modified-Since", "yesterday"}}, 200},
        {{{"If-Modified-Since", modified + " or so"}}, 200},
        // The entity tag, when there is one, decides.
        {{{"If-Modified-Since", modified}, {"If-None-Match", "\"other\""}}, 200},
        {{{"If-Modified-Since", earlier}, {"If-None-Match", etag}}, 304},
    };
    for (const auto& request : requests) {
      SCOPED_TRACE(request.conditions.begin()->first + ": " + request.conditions.begin()->second);
      auto again = get(answer.target, request.conditions);
      ASSERT_TRUE(again);
      EXPECT_EQ(again->status, request.status);
      // A 304 has no body, while a 200 repeats the first answer in full. Both still carry the
      // entity tag and the caching rule, checked next.
      EXPECT_EQ(again->body, request.status == 200 ? whole->body : "");
      EXPECT_EQ(again->get_header_value("ETag"), etag);
      EXPECT_EQ(again->get_header_value("Cache-Control"), answer.caching);
    }
  }
  // A server that gave the same tag to everything would pass the loop above and fail here.
  EXPECT_EQ(etags.size(), 2u);
}

TEST_F(DemoCatalogueTest, TheProgramsOwnFetchInstallsAFamilyWholeAsOftenAsAsked) {
  serve();
  testing::TempHome home;
  // Under the XDG rules a set XDG_DATA_HOME takes precedence over the home directory, so it is
  // unset to keep the installed fonts inside the temporary home.
  testing::ScopedEnv data_home("XDG_DATA_HOME", std::nullopt);
  Result<FontsList> list = obtain(Sorting::Alpha, service_);
  ASSERT_TRUE(list) << long_form(list.error());
  const testing::CatalogueFamily& lobster = *demo::find_family(*catalogue_, "Lobster");
  // The second round installs over the files the first one left; it must succeed as well and leave
  // the same content.
  for (int time = 0; time < 2; ++time) {
    std::string progress;
    Result<void> done = list->download(progress, "Lobster", {});
    ASSERT_TRUE(done) << long_form(done.error());
    for (const auto& [variant, address] : lobster.files) {
      const std::string source = catalogue_->files.at(address.substr(server_->base_url().size()));
      // Installed names are family, underscore, variant and extension, as in
      // "Lobster_regular.otf". The extension is fixed here because Lobster's source is an .otf
      // file.
      EXPECT_EQ(testing::read_file(home.font_dir() + "Lobster_" + variant + ".otf"),
                testing::read_file(source))
          << variant;
    }
  }
}

TEST_F(DemoCatalogueTest, ASyntheticCatalogueHasTheRealOnesSizeAndServesRealFonts) {
  // Loaded first because the synthetic catalogue is made from it. The families served are then the
  // synthetic ones, as serve() skips the manifest when it is handed a catalogue.
  auto real = demo::load_manifest(DEMO_MANIFEST, server_->base_url());
  ASSERT_TRUE(real);
  serve(demo::synthetic_catalogue(1900, server_->base_url(), *real));

  // Order 3 is the one fetched below as Sorting::Trending. For 1900 families the two bounds mean
  // roughly 790 to 1315 bytes of JSON each.
  const std::string document = demo::catalogue_document(*catalogue_, 3);
  EXPECT_GT(document.size(), 1'500'000u);
  EXPECT_LT(document.size(), 2'500'000u);
  Result<FontsList> list = obtain(Sorting::Trending, service_);
  ASSERT_TRUE(list) << long_form(list.error());
  ASSERT_EQ(list->items.size(), 1900u);
  EXPECT_EQ(names_of(*list), demo::family_names(*catalogue_, 3));
  // Follows one address out of the parsed list back to the server, to show that the made-up
  // families lead to font files that can be fetched.
  const Font& first = list->items.front();
  const std::string address(first.files.begin()->second);
  auto file = get(address.substr(server_->base_url().size()));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  EXPECT_GT(file->body.size(), 10000u);
}

TEST_F(DemoCatalogueTest, AStyleOrAFamilyWithNoFileHereIsSkippedNamingItsPackage) {
  testing::TempHome home;
  const std::string manifest = home.path() + "/manifest.json";
  // The only path in this manifest meant to exist, so the test needs that font installed on the
  // machine.
  const std::string lobster = "/usr/share/fonts/opentype/lobster/lobster.otf";
  // Three cases: Gone has no file left, Fewer loses one of two styles, and Moved gives a list of
  // places for one style, of which only the second exists.
  testing::write_file(manifest, R"({"families": [
    {"family": "Gone", "category": "serif", "package": "fonts-gone", "version": "v1",
     "files": {"regular": "/nonexistent/Gone-Regular.ttf", "700": "/nonexistent/Gone-Bold.ttf"}},
    {"family": "Fewer", "category": "serif", "package": "fonts-fewer", "version": "v1",
     "files": {"regular": ")" + lobster +
                                    R"(", "700": "/nonexistent/Fewer-Bold.otf"}},
    {"family": "Moved", "category": "serif", "package": "fonts-moved", "version": "v1",
     "files": {"regular": ["/nonexistent/Moved.otf", ")" +
                                    lobster + R"("]}}]})");
  auto catalogue = demo::load_manifest(manifest, server_->base_url());
  ASSERT_TRUE(catalogue) << catalogue.error().message();
  EXPECT_EQ(demo::family_names(*catalogue, 0), (std::vector<std::string>{"Fewer", "Moved"}));
  // A family with nothing left gets a single line naming its first missing file, though Gone lacks
  // two. A family that keeps some styles gets a line naming the missing variant. Moved gets none,
  // since one of its places was found.
  EXPECT_EQ(catalogue->skipped,
            (std::vector<std::string>{
                "Gone: /nonexistent/Gone-Regular.ttf is missing (install fonts-gone)",
                "Fewer 700: /nonexistent/Fewer-Bold.otf is missing (install fonts-fewer)"}));
  // Each family served keeps the styles that are here, in the files that are.
  for (const char* name : {"Fewer", "Moved"}) {
    SCOPED_TRACE(name);
    const testing::CatalogueFamily* family = demo::find_family(*catalogue, name);
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(family->variants, std::vector<std::string>{"regular"});
    // Asserted, not merely expected, because the next line reads files[0].
    ASSERT_EQ(family->files.size(), 1u);
    EXPECT_EQ(catalogue->files.at(family->files[0].second.substr(server_->base_url().size())),
              lobster);
  }

  // JSON cut off in the middle has to come back as an error, not as an empty catalogue.
  testing::write_file(manifest, "{\"families\": ");
  EXPECT_FALSE(demo::load_manifest(manifest, server_->base_url()));
}

TEST(DemoLogTest, EveryKeyParameterIsHidden) {
  // Names are compared after percent-decoding but shown as written: "k%65y" decodes to "key" and
  // its value is hidden, while "%6B%45%79" decodes to "kEy", a different name, and is kept. Names
  // that only contain "key", a "key" without a value and the broken escape in "key%" also pass
  // through unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"/webfonts/v1/webfonts?sort=alpha&key=SECRET",
       "/webfonts/v1/webfonts?sort=alpha&key=(hidden)"},
      {"/webfonts/v1/webfonts?key=SECRET", "/webfonts/v1/webfonts?key=(hidden)"},
      {"/w?key=ONE&sort=date&key=TWO", "/w?key=(hidden)&sort=date&key=(hidden)"},
      {"/w?k%65y=SECRET&%6B%45%79=kept", "/w?k%65y=(hidden)&%6B%45%79=kept"},
      {"/w?%6b%65%79=SECRET&key", "/w?%6b%65%79=(hidden)&key"},
      {"/w?monkey=kept&keys=kept&key%=kept", "/w?monkey=kept&keys=kept&key%=kept"},
      {"/s/abel/Abel-Regular.ttf", "/s/abel/Abel-Regular.ttf"},
  };
  for (const auto& [target, shown] : cases) {
    SCOPED_TRACE(target);
    EXPECT_EQ(demo::without_key(target), shown);
  }
}

}  // namespace
}  // namespace glyphmark
