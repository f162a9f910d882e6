#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "catalogue_doc.hpp"
#include "curl_words.hpp"
#include "environment.hpp"
#include "servers.hpp"
#include "service/obtain.hpp"
#include "service/settings.hpp"
#include "temp_home.hpp"

namespace glyphmark {
namespace {

using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::ScopedEnv;
using ::testing::StartsWith;
using testing::TempHome;
using testing::TestServer;

constexpr const char* KEY = "AIzaTest-Key_0123456789abcdefghijklmnop";
constexpr const char* LIST_PATH = "/webfonts/v1/webfonts";

std::string catalogue(const std::string& family) {
  return testing::small_catalogue_json(
      {testing::catalogue_family(family, "serif", {{"regular", "https://127.0.0.1/demo.ttf"}})});
}

// A loopback web-font list over HTTPS; what it answers can change from call to
// call.
class ListServer {
 public:
  ListServer() {
    server_->on_get(LIST_PATH, [this](const httplib::Request& request, httplib::Response& reply) {
      std::lock_guard lock(mutex_);
      answer_(request, reply);
    });
  }

  void answer_with(TestServer::Handler answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  void answer(std::string body, int status = 200) {
    answer_with(
        [body = std::move(body), status](const httplib::Request&, httplib::Response& reply) {
          reply.status = status;
          reply.set_content(body, "application/json");
        });
  }
  std::vector<std::string> requests() const { return server_->requests(); }
  // The service as the program would be set up to reach this server.
  Service service() const {
    return Service{server_->base_url(), std::string(KEY), {server_->ca_file()}};
  }

 private:
  TempHome home_;
  std::unique_ptr<TestServer> server_ = TestServer::https();
  std::mutex mutex_;
  TestServer::Handler answer_;
};

std::string families(const FontsList& list) {
  std::string names;
  for (const Font& font : list.items) names += font.family + ";";
  return names;
}

TEST(Obtain, AsksForEachOrderWithTheConfiguredKey) {
  const std::pair<Sorting, std::string> orders[] = {
      {Sorting::Alpha, "alpha"},
      {Sorting::Date, "date"},
      {Sorting::Popularity, "popularity"},
      {Sorting::Trending, "trending"},
  };
  ListServer server;
  server.answer(catalogue("Demo Serif"));

  for (const auto& [sorting, word] : orders) {
    SCOPED_TRACE(word);
    Result<FontsList> list = obtain(sorting, server.service());
    ASSERT_TRUE(list) << long_form(list.error());
    EXPECT_EQ(families(*list), "Demo Serif;");
    EXPECT_EQ(server.requests().back(), std::string(LIST_PATH) + "?sort=" + word + "&key=" + KEY);
  }
}

TEST(Obtain, FetchesAgainOnEveryCall) {
  ListServer server;
  std::atomic<int> calls = 0;
  server.answer_with([&calls](const httplib::Request&, httplib::Response& reply) {
    reply.set_content(catalogue("Edition " + std::to_string(++calls)), "application/json");
  });

  Result<FontsList> first = obtain(Sorting::Trending, server.service());
  Result<FontsList> second = obtain(Sorting::Trending, server.service());
  ASSERT_TRUE(first) << long_form(first.error());
  ASSERT_TRUE(second) << long_form(second.error());
  EXPECT_EQ(families(*first), "Edition 1;");
  EXPECT_EQ(families(*second), "Edition 2;");
  const std::string address = std::string(LIST_PATH) + "?sort=trending&key=" + KEY;
  EXPECT_THAT(server.requests(), ElementsAre(address, address));
}

TEST(Obtain, ReadsAServiceSizedCatalogueWhole) {
  const auto sent = testing::realistic_families(1900, "https://127.0.0.1");
  ListServer server;
  server.answer(testing::realistic_catalogue_json(sent));

  Result<FontsList> list = obtain(Sorting::Popularity, server.service());
  ASSERT_TRUE(list) << long_form(list.error());
  ASSERT_EQ(list->items.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    ASSERT_EQ(list->items[i].family, sent[i].family) << "at " << i;
    ASSERT_EQ(list->items[i].files.size(), sent[i].files.size()) << "at " << i;
  }
}

// Sends the first half of the document under a Content-Length for all of it,
// then drops the connection.
void answer_cut_off(const httplib::Request&, httplib::Response& reply) {
  const std::string whole = catalogue("Cut Short");
  reply.set_content_provider(whole.size(), "application/json",
                             [whole](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset == 0) sink.write(whole.data(), whole.size() / 2);
                               return offset == 0;
                             });
}

TEST(Obtain, FailsToDeserializeABodyThatIsNoCatalogue) {
  struct Case {
    const char* what;
    TestServer::Handler answer;
    std::string cause;     // how the cause begins
    bool cut_off = false;  // and then libcurl's words for a body cut short
  };
  auto fixed = [](std::string body, int status) {
    return [body, status](const httplib::Request&, httplib::Response& reply) {
      reply.status = status;
      reply.set_content(body, "application/json");
    };
  };
  const Case cases[] = {
      {"the service's error report",
       fixed(R"({"error":{"code":400,"message":"API key not valid. Please pass a valid API key.",)"
             R"("status":"INVALID_ARGUMENT"}})",
             400),
       "Failed to read JSON: missing field `kind`"},
      {"an empty body", fixed("", 200), "Failed to read JSON: "},
      {"a body cut off mid-document", answer_cut_off, "Failed to read JSON: ", true},
  };
  ListServer server;

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.answer_with(c.answer);
    Result<FontsList> list = obtain(Sorting::Trending, server.service());
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().message(), "failed to deserialize JSON response");
    ASSERT_TRUE(list.error().cause());
    EXPECT_THAT(list.error().cause()->message(), StartsWith(c.cause));
    if (c.cut_off) {
      EXPECT_TRUE(testing::says_any(list.error().cause()->message(), testing::CUT_OFF_BODY))
          << list.error().cause()->message();
    }
    EXPECT_THAT(long_form(list.error()), Not(HasSubstr(KEY)));
  }
}

// Each body repeats the request it answers, key and all, where the reader's
// message quotes it; none of the key may reach the error.
TEST(Obtain, NeverRepeatsTheKeyInAnError) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string& request)> body;
    std::string cause;  // with the key shown as "[API key]"
  };
  const std::string request = std::string(LIST_PATH) + "?sort=trending&key=[API key]";
  // Every character of the request as a JSON \u escape.
  auto escaped = [](const std::string& text) {
    std::string out;
    for (const char c : text) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
      out += escape;
    }
    return out;
  };
  const std::string filler(45, '.');
  // The target with `escape` (as the document writes it) inside the key,
  // `at` characters in.
  auto split = [](std::string target, std::size_t at, const std::string& escape) {
    return target.insert(target.find("key=") + 4 + at, escape);
  };
  const Case cases[] = {
      {"the document a string",
       [](const std::string& target) { return "\"request " + target + " was denied\""; },
       "invalid type: string \"request " + request + " was denied\", expected struct FontsList"},
      {"the families a string",
       [](const std::string& target) {
         return R"({"kind":"k","items":"denied: )" + target + R"("})";
       },
       "invalid type: string \"denied: " + request + "\", expected a sequence"},
      {"the key written in escapes",
       [&](const std::string& target) { return R"({"kind":")" + escaped(target) + "\"}"; },
       "missing field `items`"},
      {"the key as a wrong-typed family name",
       [&](const std::string& target) {
         return R"({"kind":"k","items":[{"family":")" + escaped(target) + R"("}]})";
       },
       "missing field `kind`"},
      {"the key where the quote is cut short",
       [&](const std::string& target) {
         return R"({"kind":"k","items":")" + filler + target + R"("})";
       },
       "invalid type: string \"" + filler +
           "/webfonts/v1/webfonts?sort=trending&key=[API key]\u2026\", "
           "expected a sequence"},
      {"the key in an escaped string given as a sequence",
       [&](const std::string& target) {
         return R"({"kind":"k","items":")" + escaped(target) + R"("})";
       },
       "invalid type: string \"" + request + "\", expected a sequence"},
      {"the key split by an escaped line feed",
       [&](const std::string& target) {
         return R"({"kind":"k","items":")" + split(target, 13, "\\n") + R"("})";
       },
       "invalid type: string \"" + request + "\", expected a sequence"},
      {"the key split by an invisible character and a tab",
       [&](const std::string& target) {
         return R"({"kind":"k","items":")" + split(split(target, 26, "\\t"), 9, "\\u200b") +
                R"("})";
       },
       "invalid type: string \"" + request + "\", expected a sequence"},
      {"eight characters from the middle of the key, and seven",
       [&](const std::string&) { return R"({"kind":"k","items":"at Key_0123 and at fghijkl"})"; },
       "invalid type: string \"at [API key] and at fghijkl\", expected a sequence"},
      {"the middle of the key where the quote is cut short",
       [&](const std::string&) {
         return R"({"kind":"k","items":")" + std::string(95, '.') + R"(789abcdefgh"})";
       },
       "invalid type: string \"" + std::string(95, '.') + "[API key]\u2026\", expected a sequence"},
      {"four characters of the key where the quote is cut short",
       [&](const std::string&) {
         return R"({"kind":"k","items":")" + std::string(96, '.') + R"(789abcdefgh"})";
       },
       "invalid type: string \"" + std::string(96, '.') + "[API key]\u2026\", expected a sequence"},
      {"three characters of the key where the quote is cut short tell nothing",
       [&](const std::string&) {
         return R"({"kind":"k","items":")" + std::string(97, '.') + R"(789abcdefgh"})";
       },
       "invalid type: string \"" + std::string(97, '.') + "789\u2026\", expected a sequence"},
  };
  ListServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.answer_with([&c](const httplib::Request& received, httplib::Response& reply) {
      reply.status = 403;
      reply.set_content(c.body(received.target), "application/json");
    });
    Result<FontsList> list = obtain(Sorting::Trending, server.service());
    ASSERT_FALSE(list);
    ASSERT_TRUE(list.error().cause());
    EXPECT_THAT(list.error().cause()->message(), StartsWith("Failed to read JSON: " + c.cause));
    const std::string reported = long_form(list.error());
    for (std::size_t at = 0; at + 8 <= std::string_view(KEY).size(); ++at)
      EXPECT_THAT(reported, Not(HasSubstr(std::string(KEY).substr(at, 8))));
  }
}

// The first 8 of the key's characters in a row that `text` holds, or "".
std::string eight_of_the_key(const std::string& text) {
  for (std::size_t at = 0; at + 8 <= std::string_view(KEY).size(); ++at) {
    const std::string eight = std::string(KEY).substr(at, 8);
    if (text.find(eight) != std::string::npos) return eight;
  }
  return "";
}

// A server that echoes the key cut up, every 1 to 7 characters, by escapes,
// white space, punctuation or other text gets none of it shown: with what
// it put between the pieces taken out again, no line of the report holds 8
// of the key's characters in a row.
TEST(Obtain, HidesTheKeyHoweverItIsCut) {
  struct Separator {
    const char* what;
    std::string written;  // in the document
    std::string shown;    // as the terminal shows it
  };
  const Separator separators[] = {
      {"an escaped line feed", "\\n", "\\n"},
      {"a tab", "\\t", "\\t"},
      {"an invisible character", "\\u200b", "\\u{200b}"},
      {"a control character", "\\u0007", "\\u{7}"},
      {"a space", " ", " "},
      {"spaces", "    ", "    "},
      {"a full stop", ".", "."},
      {"three punctuation marks", ".,;", ".,;"},
      {"other text", "xyz", "xyz"},
      {"a line feed, a space and a comma", "\\n ,", "\\n ,"},
      {"four escapes", "\\n\\t\\u200b\\u0007", "\\n\\t\\u{200b}\\u{7}"},
  };
  ListServer server;
  for (const Separator& separator : separators) {
    for (std::size_t every = 1; every <= 7; ++every) {
      SCOPED_TRACE(std::string(separator.what) + " every " + std::to_string(every));
      server.answer_with([&](const httplib::Request& received, httplib::Response& reply) {
        std::string cut = received.target.substr(received.target.find("key=") + 4);
        for (std::size_t at = cut.size() - cut.size() % every; at > 0; at -= every) {
          if (at < cut.size()) cut.insert(at, separator.written);
        }
        reply.status = 403;
        reply.set_content(R"({"kind":"k","items":")" + cut + R"("})", "application/json");
      });
      Result<FontsList> list = obtain(Sorting::Trending, server.service());
      ASSERT_FALSE(list);
      std::string reported = long_form(list.error());
      for (std::size_t at; (at = reported.find(separator.shown)) != std::string::npos;)
        reported.erase(at, separator.shown.size());
      EXPECT_EQ(eight_of_the_key(reported), "") << long_form(list.error());
    }
  }
}

// Checks that obtain reports no response from `api_url`, trusting `ca_bundle`
// (empty: the system's store), with a cause that matches.
void expect_no_response(const std::string& api_url, const std::string& ca_bundle,
                        const ::testing::Matcher<std::string>& cause) {
  TempHome home;
  Result<FontsList> list =
      obtain(Sorting::Trending, Service{api_url, std::string(KEY), {ca_bundle}});
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().message(), "failed to fetch fonts from server");
  ASSERT_TRUE(list.error().cause());
  EXPECT_THAT(list.error().cause()->message(), cause);
  EXPECT_THAT(long_form(list.error()), Not(HasSubstr(KEY)));
}

TEST(Obtain, ReportsARefusedConnection) {
  testing::RefusedPort refused;
  // libcurl writes "127.0.0.1 port N" or, from 8.23, "127.0.0.1:N".
  expect_no_response(
      refused.base_url("https"), "",
      ContainsRegex("127\\.0\\.0\\.1[^0-9]+" + std::to_string(refused.port()) + "([^0-9]|$)"));
}

TEST(Obtain, ReportsAHostThatDoesNotResolve) {
  // Looking a name up would ask the machine's name server, which is not on
  // loopback: in a network namespace of our own there is none to ask. Only
  // a thread of its own moves there, so that the tests after it still reach
  // their loopback servers.
  bool unshared = false;
  std::thread([&unshared] {
    unshared = unshare(CLONE_NEWNET) == 0;
    if (unshared)
      expect_no_response("https://nothing.invalid", "", "Could not resolve host: nothing.invalid");
  }).join();
  if (!unshared) GTEST_SKIP() << "needs a network namespace of its own (root)";
}

TEST(Obtain, ReportsACertificateItDoesNotTrust) {
  auto server = TestServer::https();
  server->serve(LIST_PATH, catalogue("Never Read"), 200, "application/json");
  testing::TestCertificate other;

  expect_no_response(server->base_url(), other.cert_file(), HasSubstr("certificate"));
}

// A key that is missing or malformed, as the settings read it, stops obtain
// before anything is sent.
class ObtainWithoutUsableKey : public ::testing::TestWithParam<std::string> {};

TEST_P(ObtainWithoutUsableKey, SendsNothingAndSaysWhereTheKeyGoes) {
  TempHome home;
  ScopedEnv config("XDG_CONFIG_HOME", home.path() + "/.config");
  auto server = TestServer::https();
  server->serve(LIST_PATH, catalogue("Never Sent"), 200, "application/json");
  ScopedEnv key("GLYPHMARK_API_KEY", GetParam());  // empty counts as unset
  const Service service{server->base_url(), load_settings().api_key, {server->ca_file()}};

  Result<FontsList> list = obtain(Sorting::Trending, service);
  ASSERT_FALSE(list);
  EXPECT_THAT(long_form(list.error()), HasSubstr("GLYPHMARK_API_KEY"));
  if (!GetParam().empty()) {
    EXPECT_THAT(long_form(list.error()), Not(HasSubstr(GetParam())));
  }
  EXPECT_THAT(server->requests(), IsEmpty());
}

std::string key_case_name(const ::testing::TestParamInfo<std::string>& key) {
  const char* names[] = {"Unset", "TooShort", "CarryingAQuery"};
  return names[key.index];
}

INSTANTIATE_TEST_SUITE_P(Keys, ObtainWithoutUsableKey,
                         ::testing::Values("", "too-short",
                                           "AIzaTest-Key_0123456789&sort=alpha&k=xy"),
                         key_case_name);

}  // namespace
}  // namespace glyphmark
