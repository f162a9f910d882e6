// Faults of the network and of the disk, through the real client and the real
// file system: what each operation reports, and that the font directory then
// holds the older good file unchanged and no temporary file.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue.hpp"
#include "catalogue/fonts.hpp"
#include "catalogue/fonts_json.hpp"
#include "curl_words.hpp"
#include "font_maker.hpp"
#include "forward_proxy.hpp"
#include "gzip.hpp"
#include "servers.hpp"
#include "service/obtain.hpp"
#include "temp_home.hpp"

namespace glyphmark {
namespace {

using testing::CONNECT_TIMED_OUT;
using testing::CUT_OFF_BODY;
using testing::entries;
using testing::read_file;
using testing::says_any;
using testing::SilentServer;
using testing::TestServer;
using testing::TOO_SLOW;
using testing::write_file;

constexpr const char* FAMILY = "Acme Sans";
constexpr const char* FONT_FILE = "Acme Sans_regular.ttf";
constexpr const char* OLDER_FACE = "older good face";
constexpr const char* API_KEY = "AIzaFaultTableKey0123456789abcdefghijkl";
constexpr const char* CATALOGUE_PATH = "/webfonts/v1/webfonts";

std::vector<std::string> chain(const Error& error) {
  std::vector<std::string> messages;
  for (const Error* e = &error; e; e = e->cause()) messages.push_back(e->message());
  return messages;
}

// --- The rows ---------------------------------------------------------------

// What a row leaves to the test: where to send the request and how.
struct Target {
  std::string base_url;            // serves the catalogue path and /font.ttf
  SilentServer* silent = nullptr;  // when set, the test or the client ends the request
  http::Options options = {};
  // The silent server is left to the client's own limits to end.
  bool left_to_stall = false;
  // The proxy as the messages name it, in place of "{proxy}".
  std::string proxy = {};
};

// Limits low enough for a stall to show in a second or two.
http::Options impatient() {
  http::Options options;
  options.connect_timeout = std::chrono::seconds(1);
  options.low_speed_time = std::chrono::seconds(1);
  return options;
}

// A bound on the whole transfer short enough to pass in a row, with the
// speed limits as the program has them.
http::Options hurried() {
  http::Options options;
  options.total_time = std::chrono::seconds(2);
  return options;
}

constexpr const char* TOOK_TOO_LONG =
    "the transfer took longer than 2 seconds, the limit for one transfer";

http::Options trusting(const std::string& ca_bundle) {
  http::Options options;
  options.ca_bundle = ca_bundle;
  return options;
}

class FaultTest;

struct Fault {
  const char* name;
  std::function<Target(FaultTest&)> set_up;
  // The error chain; an entry starting with "~" need only hold one of its
  // "|"-separated words (the client's own wording).
  std::vector<std::string> messages;
};

void PrintTo(const Fault& fault, std::ostream* out) {
  *out << fault.name;
}

class FaultTest : public ::testing::TestWithParam<Fault> {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(home_.font_dir());
    write_file(font_path(), OLDER_FACE);
  }

  std::string font_path() const { return home_.font_dir() + FONT_FILE; }

  // The font directory as every row must leave it.
  void expect_older_file_alone() const {
    EXPECT_EQ(entries(home_.font_dir()), std::vector<std::string>{FONT_FILE});
    EXPECT_EQ(read_file(font_path()), OLDER_FACE);
  }

  void expect_messages(const Error& error, const Target& setup) const {
    const std::vector<std::string> got = chain(error);
    std::vector<std::string> expected = GetParam().messages;
    for (std::string& message : expected) {
      if (const std::size_t at = message.find("{proxy}"); at != std::string::npos)
        message.replace(at, 7, setup.proxy);
    }
    ASSERT_EQ(got.size(), expected.size()) << long_form(error);
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (expected[i].starts_with("~"))
        EXPECT_TRUE(says_any(got[i], std::string_view(expected[i]).substr(1))) << long_form(error);
      else
        EXPECT_EQ(got[i], expected[i]) << long_form(error);
    }
  }

  // Runs `operation`; with a silent server, on a thread of its own, ending
  // the request once it has arrived and the directory has been looked at.
  // A stalled request is ended by the client; the test hangs up only after
  // it returned, or once the bound has passed.
  template <class Operation>
  auto run(const Target& setup, Operation operation) {
    if (!setup.silent) return operation();
    std::optional<decltype(operation())> result;
    std::promise<void> ended;
    std::thread caller([&] {
      result.emplace(operation());
      ended.set_value();
    });
    EXPECT_TRUE(setup.silent->wait_for_request());
    expect_older_file_alone();  // meanwhile too
    if (setup.left_to_stall) {
      EXPECT_EQ(ended.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready)
          << "the stalled request did not end by itself";
    }
    setup.silent->hang_up();
    caller.join();
    return std::move(*result);
  }

 public:
  testing::TempHome home_;
  std::unique_ptr<TestServer> http_ = TestServer::http();
  std::vector<std::shared_ptr<void>> keep_;  // whatever a row needs to live

  template <class T, class... Args>
  T& hold(Args&&... args) {
    auto owned = std::make_shared<T>(std::forward<Args>(args)...);
    keep_.push_back(owned);
    return *owned;
  }
  // An HTTPS server with a certificate of the row's making; it answers every
  // path with what would pass for the catalogue or a font, which no client
  // here may ever receive.
  TestServer& certificate_server(const testing::CertificateSpec& spec) {
    std::shared_ptr<TestServer> server = TestServer::https({.certificate = spec});
    server->serve(".*", testing::font_file("never to be seen"));
    keep_.push_back(server);
    return *server;
  }
};

// Serves `path` with a body cut off: the head promises 100000 bytes, 10000
// come, then the connection closes.
void serve_cut(TestServer& server, const std::string& path, std::string start) {
  server.on_get(path, [start](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(100000, "application/octet-stream",
                                  [start](std::size_t, std::size_t, httplib::DataSink& sink) {
                                    std::string part = start;
                                    part.resize(10000, ' ');
                                    sink.write(part.data(), part.size());
                                    return false;
                                  });
  });
}

// The most a font file may hold.
constexpr std::size_t FONT_FILE_LIMIT = 128 * 1024 * 1024;
constexpr const char* OVER_THE_LIMIT =
    "server answered 200 OK with a body over 128 MiB, the limit for a font file";

// Serves `path` with a font file of `size` bytes (its one table filling all
// but the directory), made as it is sent and sent in chunks, so that no
// length announces it.
void serve_font_of_size(TestServer& server, const std::string& path, std::size_t size) {
  server.on_get(path, [size](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider(
        "font/ttf", [size, sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
          std::string piece = sent == 0 ? testing::font_head(size) : "";
          piece.resize(std::min<std::size_t>(64 * 1024, size - sent), 'g');
          sent += piece.size();
          if (!sink.write(piece.data(), piece.size())) return false;
          if (sent == size) sink.done();
          return true;
        });
  });
}

void serve_redirect(TestServer& server, const std::string& path, const std::string& to) {
  server.on_get(path, [to](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(to);
  });
}

Target on_http(FaultTest& t) {
  return {t.http_->base_url()};
}

// Requests for a server of the test domain, which only a proxy can reach,
// through the proxy at `proxy` (whose messages name it as `named`).
Target through_proxy(const std::string& proxy, const std::string& named,
                     const std::string& scheme = "https") {
  Target target{scheme + "://fonts.test:9"};
  target.options.find_proxy = [proxy](const std::string&) { return proxy; };
  target.proxy = named;
  return target;
}

const testing::ForwardProxy::Credentials PROXY_CREDENTIALS{"someone", "pa55word"};
constexpr const char* ASKS_FOR_CREDENTIALS =
    "the proxy {proxy} asks for a user name and password: set them in GNOME's settings of the "
    "HTTP proxy (org.gnome.system.proxy.http), which an HTTPS proxy of the same host and port "
    "shares, or in http_proxy and https_proxy as http://user:password@host:port";

// Each of the "|"-separated words after `prefix`.
std::string each_after(const std::string& prefix, const std::string& words) {
  std::string each = prefix + words;
  for (std::size_t at = 0; (at = each.find('|', at)) != std::string::npos; at += prefix.size() + 1)
    each.insert(at + 1, prefix);
  return each;
}

// How a table reports a failure of the client's after the head, from a part
// of the client's text.
using MidBody = std::function<std::vector<std::string>(const std::string& client_text)>;

// Rows that only a server makes: the same for the catalogue and for a font.
std::vector<Fault> network_faults(const char* context, const MidBody& mid_body) {
  const std::string fetch = context;
  return {
      {"CutMidway",
       [](FaultTest& t) {
         serve_cut(*t.http_, CATALOGUE_PATH, "{\"kind\": \"webfonts#webfontList\", \"items\": [");
         serve_cut(*t.http_, "/font.ttf", testing::font_file("part of a face"));
         return on_http(t);
       },
       mid_body(std::string(CUT_OFF_BODY))},
      {"AcceptsAndNeverAnswers",
       [](FaultTest& t) {
         auto& silent = t.hold<SilentServer>("");
         return Target{silent.base_url(), &silent};
       },
       {fetch, "Empty reply from server"}},
      {"AnswersTheHeadAndThenNothing",
       [](FaultTest& t) {
         auto& silent = t.hold<SilentServer>(
             "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nContent-Type: application/json\r\n\r\n");
         return Target{silent.base_url(), &silent};
       },
       mid_body(std::string(CUT_OFF_BODY))},
      {"NeverConnects",
       [](FaultTest& t) {
         auto& port = t.hold<testing::FullPort>();
         return Target{port.base_url(), nullptr, impatient()};
       },
       {fetch, "~" + std::string(CONNECT_TIMED_OUT)}},
      {"StallsInTheHead",
       [](FaultTest& t) {
         auto& silent = t.hold<SilentServer>("HTTP/1.1 200 OK\r\n");
         return Target{silent.base_url(), &silent, impatient(), true};
       },
       {fetch, "~" + std::string(TOO_SLOW)}},
      {"StallsInTheBody",
       [](FaultTest& t) {
         auto& silent = t.hold<SilentServer>("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
         return Target{silent.base_url(), &silent, impatient(), true};
       },
       mid_body(std::string(TOO_SLOW))},
      {"TricklesItsHeadJustAboveTheLowestSpeed",
       [](FaultTest& t) {
         auto& silent = t.hold<SilentServer>("HTTP/1.1 200 OK\r\n",
                                             "X-Padding: " + std::string(242, 'p') + "\r\n");
         return Target{silent.base_url(), &silent, hurried(), true};
       },
       {fetch, TOOK_TOO_LONG}},
      {"TricklesJustAboveTheLowestSpeed",
       [](FaultTest& t) {
         // A start, then 256 spaces every eighth of a second: 2 KiB a
         // second, twice the lowest speed, of a body the bound cuts short.
         auto& silent = t.hold<SilentServer>(
             [](std::string_view path) {
               const std::string start = path == "/font.ttf"
                                             ? testing::font_file("slowly")
                                             : "{\"kind\": \"webfonts#webfontList\", \"items\": [";
               return "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + start;
             },
             std::string(256, ' '));
         return Target{silent.base_url(), &silent, hurried(), true};
       },
       mid_body(TOOK_TOO_LONG)},
      {"ProxyRefusesTheConnection",
       [](FaultTest& t) {
         auto& proxy = t.hold<testing::ForwardProxy>("403 Forbidden");
         return through_proxy(proxy.url(), proxy.url());
       },
       {fetch, "the proxy {proxy} refused the connection (it answered 403)"}},
      {"SocksProxyRefusesTheConnection",
       [](FaultTest& t) {
         auto& proxy = t.hold<testing::ForwardProxy>("403 Forbidden");
         const std::string address = "socks5h://127.0.0.1:" + std::to_string(proxy.port());
         return through_proxy(address, address);
       },
       {fetch, "the proxy {proxy} refused the connection", "~SOCKS5"}},
      {"ProxyIsDown",
       [](FaultTest& t) {
         auto& port = t.hold<testing::RefusedPort>();
         // The password is never shown.
         const std::string address =
             "http://someone:pa55word@127.0.0.1:" + std::to_string(port.port());
         return through_proxy(address, port.base_url("http"));
       },
       {fetch, "could not reach the proxy {proxy}",
        "~" + std::string(testing::REFUSED_CONNECTION)}},
      {"ProxyAsksForAUserNameAndPassword",
       [](FaultTest& t) {
         auto& proxy = t.hold<testing::ForwardProxy>(PROXY_CREDENTIALS);
         return through_proxy(proxy.url(), proxy.url());
       },
       {fetch, ASKS_FOR_CREDENTIALS}},
      {"ProxyAsksForAUserNameAndPasswordOverHttp",
       [](FaultTest& t) {
         auto& proxy = t.hold<testing::ForwardProxy>(PROXY_CREDENTIALS);
         return through_proxy(proxy.url(), proxy.url(), "http");
       },
       {fetch, ASKS_FOR_CREDENTIALS}},
      // Reached, so not "could not reach".
      {"ProxyAnswersWhatIsNoAnswer",
       [](FaultTest& t) {
         auto& silent = t.hold<SilentServer>("this is no proxy's answer\r\n\r\n");
         Target target = through_proxy(silent.base_url(), silent.base_url());
         target.silent = &silent;
         target.left_to_stall = true;
         return target;
       },
       {fetch, "the request through the proxy {proxy} failed",
        "~" + std::string(testing::NO_TUNNEL)}},
      {"ProxyNeverAnswers",
       [](FaultTest& t) {
         auto& silent = t.hold<SilentServer>("");
         Target target = through_proxy(silent.base_url(), silent.base_url());
         target.options.connect_timeout = impatient().connect_timeout;
         target.silent = &silent;
         target.left_to_stall = true;
         return target;
       },
       {fetch, "the request through the proxy {proxy} failed",
        "~" + std::string(testing::TUNNEL_TIMED_OUT)}},
      {"RedirectLoop",
       [](FaultTest& t) {
         serve_redirect(*t.http_, CATALOGUE_PATH, CATALOGUE_PATH);
         serve_redirect(*t.http_, "/font.ttf", "/font.ttf");
         return on_http(t);
       },
       {fetch, "~Maximum (10) redirects followed"}},
      {"RedirectToAFile",
       [](FaultTest& t) {
         serve_redirect(*t.http_, CATALOGUE_PATH, "file:///etc/passwd");
         serve_redirect(*t.http_, "/font.ttf", "file:///etc/passwd");
         return on_http(t);
       },
       {fetch, "~file"}},
      {"RedirectToFtp",
       [](FaultTest& t) {
         serve_redirect(*t.http_, CATALOGUE_PATH, "ftp://127.0.0.1:9/fonts");
         serve_redirect(*t.http_, "/font.ttf", "ftp://127.0.0.1:9/font.ttf");
         return on_http(t);
       },
       {fetch, "~ftp"}},
      {"ExpiredCertificate",
       [](FaultTest& t) {
         TestServer& server =
             t.certificate_server({.valid_from = -3 * 24 * 3600, .valid_until = -24 * 3600});
         return Target{server.base_url(), nullptr, trusting(server.ca_file())};
       },
       {fetch, "~certificate has expired"}},
      {"CertificateForAnotherHost",
       [](FaultTest& t) {
         TestServer& server = t.certificate_server({.names = "DNS:fonts.example"});
         return Target{server.base_url(), nullptr, trusting(server.ca_file())};
       },
       {fetch, "~127.0.0.1"}},
      {"SelfSignedCertificate",
       [](FaultTest& t) {
         TestServer& server = t.certificate_server({});
         return Target{server.base_url()};  // trusted by nobody
       },
       {fetch, "~self-signed certificate"}},
  };
}

// --- The catalogue --------------------------------------------------------

class CatalogueFaultTest : public FaultTest {};

TEST_P(CatalogueFaultTest, ReportsTheFaultAndTouchesNoFont) {
  const Target setup = GetParam().set_up(*this);
  const Service service{setup.base_url, std::string(API_KEY), setup.options};

  Result<FontsList> catalogue =
      run(setup, [&service] { return obtain(Sorting::Trending, service); });

  ASSERT_FALSE(catalogue.ok());
  expect_messages(catalogue.error(), setup);
  expect_older_file_alone();
}

// Serves the catalogue path with `body`, whole.
void serve_catalogue(TestServer& server, std::string body) {
  server.on_get(CATALOGUE_PATH, [body](const httplib::Request&, httplib::Response& response) {
    response.set_content(body, "application/json");
  });
}

// A string of 2 MiB right after `before`: the reader stops at its limit of
// 1 MiB, before it holds the string whole.
Fault two_mib_string(const char* name, std::string before) {
  const std::string column = std::to_string(before.size() + 1024 * 1024);
  return {name,
          [before](FaultTest& t) {
            serve_catalogue(*t.http_, before + "\"" + std::string(2 * 1024 * 1024, 'x') + "\"}]}");
            return on_http(t);
          },
          {"failed to deserialize JSON response",
           "Failed to read JSON: string or number longer than the limit of 1048576 bytes at line 1 "
           "column " +
               column}};
}

// Entries of a map of files, "0":"", "1":"" and so on, each with its comma.
std::string numbered_files(std::size_t count) {
  std::string files;
  for (std::size_t i = 0; i < count; ++i) {
    files += "\"" + std::to_string(i) + "\":\"\",";
  }
  return files;
}

std::vector<Fault> catalogue_faults() {
  std::vector<Fault> faults =
      network_faults("failed to fetch fonts from server", [](const std::string& client_text) {
        return std::vector<std::string>{"failed to deserialize JSON response",
                                        "~" + each_after("Failed to read JSON: ", client_text)};
      });
  faults.push_back(two_mib_string("StringOfTwoMiBInASkippedMember",
                                  R"({"kind":"webfonts#webfontList","items":[{"menu":)"));
  faults.push_back(two_mib_string(
      "FamilyNameOfTwoMiB",
      R"({"kind":"webfonts#webfontList","items":[{"kind":"webfonts#webfont","family":)"));
  // A fault in the first bytes ends the transfer at once, however long the
  // server would keep it open: here longer than the row waits for.
  faults.push_back(
      {"AFaultAndThenNothing",
       [](FaultTest& t) {
         auto& silent =
             t.hold<SilentServer>("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n{\"kind\":5,");
         http::Options patient;
         patient.low_speed_time = std::chrono::seconds(600);
         return Target{silent.base_url(), &silent, patient, true};
       },
       {"failed to deserialize JSON response",
        "Failed to read JSON: invalid type: integer `5`, expected a string at line 1 column 9"}});
  // Each bracket would cost the parser eight bytes; it stops at the limit.
  faults.push_back({"SixtyFourMiBOfOpeningBracketsInASkippedMember",
                    [](FaultTest& t) {
                      serve_catalogue(*t.http_, R"({"kind":"k","x":)" + std::string(64 << 20, '['));
                      return on_http(t);
                    },
                    {"failed to deserialize JSON response",
                     "Failed to read JSON: map or sequence nested deeper than the limit of " +
                         std::to_string(CATALOGUE_DEPTH_LIMIT) + " at line 1 column " +
                         std::to_string(16 + CATALOGUE_DEPTH_LIMIT)}});
  // Each file is looked up among those before it; the reader stops at the limit.
  const std::string family_head = R"({"kind":"k","items":[["k","F","c",[],[],"v",null,{)";
  const std::string past_limit = "\"" + std::to_string(FAMILY_FILES_LIMIT) + "\"";
  faults.push_back(
      {"FamilyWithAMillionFiles",
       [family_head](FaultTest& t) {
         serve_catalogue(*t.http_, family_head + numbered_files(1'000'000) + R"("last":""}]]})");
         return on_http(t);
       },
       {"failed to deserialize JSON response",
        "Failed to read JSON: map of files larger than the limit of " +
            std::to_string(FAMILY_FILES_LIMIT) + " entries at line 1 column " +
            std::to_string(family_head.size() + numbered_files(FAMILY_FILES_LIMIT).size() +
                           past_limit.size())}});
  // Each family costs memory however small it is written; the reader stops
  // at the one past the limit.
  const std::string tiny_family = R"(["","","",[],[],"",null,{}])";
  std::string families = R"({"kind":"k","items":[)";
  for (std::size_t i = 0; i < CATALOGUE_FAMILIES_LIMIT; ++i) families += tiny_family + ",";
  const std::size_t past_families = families.size() + 1;
  families += tiny_family + "]}";
  faults.push_back({"HalfAMillionAndOneTinyFamilies",
                    [families](FaultTest& t) {
                      serve_catalogue(*t.http_, families);
                      return on_http(t);
                    },
                    {"failed to deserialize JSON response",
                     "Failed to read JSON: catalogue larger than the limit of " +
                         std::to_string(CATALOGUE_FAMILIES_LIMIT) + " families at line 1 column " +
                         std::to_string(past_families)}});
  // So does each name, at the one past the limit.
  const std::string names_head = R"({"kind":"k","items":[["k","F","c",[)";
  std::string names = names_head;
  for (std::size_t i = 0; i < CATALOGUE_NAMES_LIMIT; ++i) names += R"("",)";
  names += R"(""],[],"v",null,{}]]})";
  faults.push_back({"FourMillionAndOneEmptyVariants",
                    [names](FaultTest& t) {
                      serve_catalogue(*t.http_, names);
                      return on_http(t);
                    },
                    {"failed to deserialize JSON response",
                     "Failed to read JSON: variants and subsets larger than the limit of " +
                         std::to_string(CATALOGUE_NAMES_LIMIT) + " names in all at line 1 column " +
                         std::to_string(names_head.size() + 3 * CATALOGUE_NAMES_LIMIT + 2)}});
  return faults;
}

INSTANTIATE_TEST_SUITE_P(Faults, CatalogueFaultTest, ::testing::ValuesIn(catalogue_faults()),
                         [](const auto& row) { return std::string(row.param.name); });

// --- Installing a font ----------------------------------------------------

class InstallFaultTest : public FaultTest {};

TEST_P(InstallFaultTest, ReportsTheFaultAndKeepsTheOlderFile) {
  const Target setup = GetParam().set_up(*this);
  FontsList list = testing::fonts_list_of(
      {testing::catalogue_family(FAMILY, "serif", {{"regular", setup.base_url + "/font.ttf"}})});
  std::string progress;

  Result<void> result = run(setup, [&] { return list.download(progress, FAMILY, setup.options); });

  ASSERT_FALSE(result.ok());
  expect_messages(result.error(), setup);
  expect_older_file_alone();
}

// Runs the row's operation as another user, one who may not write the font
// directory; root takes such an identity for the call.
struct AsStranger {
  explicit AsStranger(bool switch_user) {
    if (!switch_user) return;
    uid_t stranger = 61000;
    while (getpwuid(stranger)) ++stranger;
    switched = seteuid(stranger) == 0;
  }
  ~AsStranger() {
    if (switched) seteuid(0);
  }
  bool switched = false;
};

std::vector<Fault> install_faults() {
  // A read that fails is passed up as the client reported it.
  std::vector<Fault> faults = network_faults(
      "failed to fetch font file",
      [](const std::string& client_text) { return std::vector<std::string>{"~" + client_text}; });
  faults.push_back({"NotFound",
                    [](FaultTest& t) {
                      t.http_->serve("/font.ttf", "<html>not here</html>", 404, "text/html");
                      return on_http(t);
                    },
                    {"failed to fetch font file", "server answered 404 Not Found"}});
  faults.push_back({"ServerError",
                    [](FaultTest& t) {
                      t.http_->serve("/font.ttf", "<html>oops</html>", 500, "text/html");
                      return on_http(t);
                    },
                    {"failed to fetch font file", "server answered 500 Internal Server Error"}});
  faults.push_back({"AnHtmlPage",
                    [](FaultTest& t) {
                      t.http_->serve("/font.ttf", "<html>Sign in to use this network</html>", 200,
                                     "text/html");
                      return on_http(t);
                    },
                    {"failed to fetch font file",
                     "server answered 200 OK with a body that is not a font file (text/html)"}});
  faults.push_back({"AnImage",
                    [](FaultTest& t) {
                      t.http_->serve("/font.ttf", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
                                     200, "image/png");
                      return on_http(t);
                    },
                    {"failed to fetch font file",
                     "server answered 200 OK with a body that is not a font file (image/png)"}});
  faults.push_back({"OneByteOverTheLimit",
                    [](FaultTest& t) {
                      serve_font_of_size(*t.http_, "/font.ttf", FONT_FILE_LIMIT + 1);
                      return on_http(t);
                    },
                    {"failed to fetch font file", OVER_THE_LIMIT}});
  faults.push_back(
      {"OneByteOverTheLimitOnceDecoded",
       [](FaultTest& t) {
         auto& silent = t.hold<SilentServer>(
             "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nConnection: close\r\n\r\n" +
             testing::gzip_font_of_size(FONT_FILE_LIMIT + 1));
         return Target{silent.base_url(), &silent};
       },
       // libcurl 8 refuses a transfer coding it did not ask for.
       {"failed to fetch font file",
        "~" + std::string(OVER_THE_LIMIT) + "|" + std::string(testing::UNASKED_GZIP)}});
  // Fonts over one directory: 5 MiB once decoded, which took 90 s to check
  // (each font's directory walked) and was then stored.
  faults.push_back(
      {"AMillionFontsOverOneDirectoryInSixKiBOfGzip",
       [](FaultTest& t) {
         auto& silent = t.hold<SilentServer>(
             "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nConnection: close\r\n\r\n" +
             testing::gzip(testing::collection_over_one_directory(1 << 20, 65535)));
         return Target{silent.base_url(), &silent};
       },
       {"failed to fetch font file",
        "~server answered 200 OK with a body that is not a whole font file: the collection "
        "holds 1048576 fonts, more than the limit of 256|" +
            std::string(testing::UNASKED_GZIP)}});
  faults.push_back(
      {"FontsWhoseDirectoriesRecordTooManyTables",
       [](FaultTest& t) {
         t.http_->serve("/font.ttf", testing::collection_over_one_directory(256, 65535), 200,
                        "font/collection");
         return on_http(t);
       },
       {"failed to fetch font file",
        "server answered 200 OK with a body that is not a whole font file (font/collection): "
        "the directories of its first 2 fonts record more than 65536 tables, the limit for a "
        "collection"}});
  faults.push_back(
      {"AWoffThatDecodesToAGibibyte",
       [](FaultTest& t) {
         // Its tables as they are, but a header that claims a gibibyte
         // decoded, as a megabyte of zlib may give.
         std::string file = testing::woff(testing::truetype_tables());
         file.replace(16, 4, std::string("\x40\0\0\0", 4));
         t.http_->serve("/font.ttf", file, 200, "font/woff");
         return on_http(t);
       },
       {"failed to fetch font file",
        "server answered 200 OK with a body that is not a whole font file (font/woff): its header "
        "gives its tables 1073741824 bytes once decoded, more than the limit of 128 MiB"}});
  faults.push_back({"WholeByItsDirectoryButNoFace",
                    [](FaultTest& t) {
                      t.http_->serve("/font.ttf",
                                     testing::sfnt(testing::TRUETYPE_SIGNATURE, {{"head", ""}}),
                                     200, "font/ttf");
                      return on_http(t);
                    },
                    {"failed to fetch font file",
                     "server answered 200 OK with a body that is not a whole font file (font/ttf): "
                     "fontconfig finds no face in it"}});
  // Parts of a font: the first 5000 bytes of one of 20,098.
  const std::string font =
      testing::sfnt(std::string_view("\0\1\0\0", 4),
                    {{"head", std::string(54, 'h')}, {"glyf", std::string(20000, 'g')}});
  faults.push_back({"PartialContent",
                    [font](FaultTest& t) {
                      t.http_->serve("/font.ttf", font.substr(0, 5000), 206, "font/ttf");
                      return on_http(t);
                    },
                    {"failed to fetch font file", "server answered 206 Partial Content"}});
  faults.push_back({"CutShortAtItsLength",
                    [font](FaultTest& t) {
                      t.http_->serve("/font.ttf", font.substr(0, 5000), 200, "font/ttf");
                      return on_http(t);
                    },
                    {"failed to fetch font file",
                     "server answered 200 OK with a body that is not a whole font file (font/ttf): "
                     "its table 'glyf' ends at byte 20098, past the end of the file at 5000"}});
  faults.push_back(
      {"ASignatureThenAPage",
       [](FaultTest& t) {
         t.http_->serve(
             "/font.ttf",
             std::string("\0\1\0\0", 4) + "<html><body>Sign in to use this network</body></html>",
             200, "text/html");
         return on_http(t);
       },
       {"failed to fetch font file",
        "server answered 200 OK with a body that is not a whole font file (text/html): "
        "its table directory of 15464 tables ends at byte 247436, past the end of "
        "the file at 57"}});
  faults.push_back({"EmptyBody",
                    [](FaultTest& t) {
                      t.http_->serve("/font.ttf", "", 200);
                      return on_http(t);
                    },
                    {"failed to fetch font file", "server answered 200 OK with an empty body"}});
  return faults;
}

INSTANTIATE_TEST_SUITE_P(Faults, InstallFaultTest, ::testing::ValuesIn(install_faults()),
                         [](const auto& row) { return std::string(row.param.name); });

// The other side of the limit: the largest file allowed is stored whole.
TEST(FontFileLimit, AFontOfExactlyTheLimitIsStored) {
  testing::TempHome home;
  std::unique_ptr<TestServer> http = TestServer::http();
  serve_font_of_size(*http, "/font.ttf", FONT_FILE_LIMIT);
  FontsList list = testing::fonts_list_of(
      {testing::catalogue_family(FAMILY, "serif", {{"regular", http->base_url() + "/font.ttf"}})});
  std::string progress;

  Result<void> result = list.download(progress, FAMILY, {});

  ASSERT_TRUE(result.ok()) << long_form(result.error());
  EXPECT_EQ(std::filesystem::file_size(home.font_dir() + FONT_FILE), FONT_FILE_LIMIT);
}

// --- Faults of the font directory itself ----------------------------------

class FontDirectoryFaultTest : public ::testing::Test {
 protected:
  std::string font_path() const { return home_.font_dir() + FONT_FILE; }

  Result<void> install(std::string* progress = nullptr) {
    http_->serve("/font.ttf", testing::font_file(std::string(1 << 20, 'f')));
    FontsList list = testing::fonts_list_of({testing::catalogue_family(
        FAMILY, "serif", {{"regular", http_->base_url() + "/font.ttf"}})});
    std::string ignored;
    return list.download(progress ? *progress : ignored, FAMILY, {});
  }

  testing::TempHome home_;
  std::unique_ptr<TestServer> http_ = TestServer::http();
};

TEST_F(FontDirectoryFaultTest, AUsersLookAlikeHiddenFilesSurviveAnInstall) {
  // Named as a temporary of ours once was: a dot, a catalogue file name, a
  // dot and six letters or digits.
  const std::vector<std::string> users = {std::string(".") + FONT_FILE + ".backup",
                                          std::string(".") + FONT_FILE + ".2024v1"};
  std::filesystem::create_directories(home_.font_dir());
  write_file(font_path(), OLDER_FACE);
  for (const std::string& name : users) write_file(home_.font_dir() + name, "the user's own");
  std::string progress;

  Result<void> result = install(&progress);

  ASSERT_TRUE(result.ok()) << long_form(result.error());
  EXPECT_EQ(progress, "Installing '\"" + font_path() + "\"'\n");
  EXPECT_EQ(entries(home_.font_dir()), (std::vector<std::string>{users[1], users[0], FONT_FILE}));
  for (const std::string& name : users)
    EXPECT_EQ(read_file(home_.font_dir() + name), "the user's own") << name;
  EXPECT_EQ(read_file(font_path()), testing::font_file(std::string(1 << 20, 'f')));
}

TEST_F(FontDirectoryFaultTest, AFileInItsPlaceStaysAndTheErrorIsTheSystemsOwn) {
  std::filesystem::create_directories(home_.path() + "/.local/share");
  const std::string in_the_way = home_.path() + "/.local/share/fonts";
  write_file(in_the_way, OLDER_FACE);
  std::string progress;

  Result<void> result = install(&progress);

  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().errno_value(), EEXIST) << result.error().message();
  EXPECT_EQ(chain(result.error()), std::vector<std::string>{std::strerror(EEXIST)});
  EXPECT_EQ(progress, "");
  EXPECT_EQ(read_file(in_the_way), OLDER_FACE);
  EXPECT_EQ(http_->requests().size(), 0u);
}

TEST_F(FontDirectoryFaultTest, ADirectoryThatCannotBeWrittenKeepsTheOlderFile) {
  std::filesystem::create_directories(home_.font_dir());
  write_file(font_path(), OLDER_FACE);
  // Only the font directory itself is closed to writing.
  for (const std::string& dir :
       {home_.path(), home_.path() + "/.local", home_.path() + "/.local/share"})
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(chmod(home_.font_dir().c_str(), 0555), 0);
  std::optional<Result<void>> result;
  {
    const bool root = geteuid() == 0;
    AsStranger stranger(root);
    if (root && !stranger.switched) GTEST_SKIP() << "root cannot take another user id here";
    result = install();
  }
  chmod(home_.font_dir().c_str(), 0755);

  ASSERT_FALSE(result->ok());
  EXPECT_EQ(result->error().errno_value(), EACCES) << result->error().message();
  EXPECT_EQ(chain(result->error()), std::vector<std::string>{std::strerror(EACCES)});
  EXPECT_EQ(entries(home_.font_dir()), std::vector<std::string>{FONT_FILE});
  EXPECT_EQ(read_file(font_path()), OLDER_FACE);
}

// A small file system of its own mounted on the font directory, seen only by
// this thread (a mount namespace of its own); unmounted at the end.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& dir) : dir_(dir) {
    if (unshare(CLONE_NEWNS) != 0) {
      why_not_ = std::string("no mount namespace of our own: ") + std::strerror(errno);
      return;
    }
    // Nothing mounted here may show outside.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("glyphmark-test", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
      why_not_ = std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallFileSystem() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  const std::optional<std::string>& why_not() const { return why_not_; }

 private:
  std::string dir_;
  bool mounted_ = false;
  std::optional<std::string> why_not_;
};

TEST_F(FontDirectoryFaultTest, NoSpaceLeftKeepsTheOlderFile) {
  std::filesystem::create_directories(home_.font_dir());
  SmallFileSystem small(home_.font_dir());
  if (small.why_not()) GTEST_SKIP() << *small.why_not();
  write_file(font_path(), OLDER_FACE);

  Result<void> result = install();

  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().errno_value(), ENOSPC) << result.error().message();
  EXPECT_EQ(chain(result.error()), std::vector<std::string>{std::strerror(ENOSPC)});
  EXPECT_EQ(entries(home_.font_dir()), std::vector<std::string>{FONT_FILE});
  EXPECT_EQ(read_file(font_path()), OLDER_FACE);
}

}  // namespace
}  // namespace glyphmark
