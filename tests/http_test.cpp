#include "net/http.hpp"

#include <curl/curl.h>
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "curl_words.hpp"
#include "environment.hpp"
#include "forward_proxy.hpp"
#include "gzip.hpp"
#include "servers.hpp"
#include "silent_name_server.hpp"

// The largest single allocation made while `watching` is set: built with
// GLYPHMARK_WATCH_ALLOCATIONS, this binary replaces the global operator new
// to see what the client holds at once. ThreadSanitizer replaces it too.
#ifdef GLYPHMARK_WATCH_ALLOCATIONS
namespace {
std::atomic<bool> watching{false};
std::atomic<std::size_t> largest_allocation{0};
}  // namespace

// g++ takes the malloc and free inside these for a mismatched pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
void* watched_malloc(std::size_t size) noexcept {
  if (watching) {
    std::size_t seen = largest_allocation;
    while (size > seen && !largest_allocation.compare_exchange_weak(seen, size)) {
    }
  }
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

void* operator new(std::size_t size) {
  if (void* memory = watched_malloc(size)) return memory;
  throw std::bad_alloc();
}

// The library's temporary buffers come from the nothrow form and go back
// through the plain delete: left to the sanitizer's own, the pair mismatches.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return watched_malloc(size);
}

void operator delete(void* memory) noexcept {
  std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
#endif

// This binary's curl_multi_poll comes before libcurl's, which it calls, to
// count the waits that only the client's own bound would end (libcurl has
// no timer due sooner), and those of them that, once `stopping` is set, sat
// out that bound with nothing to wake them.
namespace {
std::atomic<int> bounded_waits_begun{0};
std::atomic<bool> stopping{false};
std::atomic<int> waits_sat_out{0};
}  // namespace

extern "C" CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra_fds[],
                                     unsigned int extra_nfds, int timeout_ms, int* ret) {
  using Poll = CURLMcode (*)(CURLM*, curl_waitfd*, unsigned int, int, int*);
  static const auto libcurls = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "curl_multi_poll"));
  long due = -1;
  curl_multi_timeout(multi, &due);
  const bool bounded = due < 0 || due >= timeout_ms;
  if (bounded) ++bounded_waits_begun;
  const auto start = std::chrono::steady_clock::now();
  const CURLMcode code = libcurls(multi, extra_fds, extra_nfds, timeout_ms, ret);
  const auto waited = std::chrono::steady_clock::now() - start;
  if (bounded && stopping && waited >= std::chrono::milliseconds(timeout_ms)) ++waits_sat_out;
  return code;
}

namespace glyphmark::http {
namespace {

using ::testing::HasSubstr;
using testing::TestServer;

struct Body {
  std::string bytes;           // what arrived before the end or the failure
  std::optional<Error> error;  // why reading stopped early
};

// Reads the body to its end in reads of at most `chunk` bytes.
Body read_body(Response& response, std::size_t chunk = 4096) {
  Body body;
  std::string buffer(chunk, '\0');
  for (;;) {
    Result<std::size_t> count = response.read(buffer.data(), buffer.size());
    if (!count) {
      body.error = count.error();
      return body;
    }
    if (*count == 0) return body;
    EXPECT_LE(*count, chunk);
    body.bytes.append(buffer, 0, *count);
  }
}

std::string random_bytes(std::size_t size) {
  std::mt19937 generator(7);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(byte(generator));
  return bytes;
}

TEST(HttpGet, GivesTheStatusReasonAndBodyWhateverTheStatus) {
  struct Case {
    int status;
    std::string reason;
    std::string body;
  };
  const Case cases[] = {
      {200, "OK", "the catalogue"},
      {404, "Not Found", "no such page"},
      {500, "Internal Server Error", ""},
  };
  auto server = TestServer::http();
  for (const Case& c : cases) server->serve("/" + std::to_string(c.status), c.body, c.status);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    auto response = get(server->base_url() + "/" + std::to_string(c.status), {});
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->status(), c.status);
    EXPECT_EQ(response->reason(), c.reason);
    Body body = read_body(*response);
    EXPECT_FALSE(body.error);
    EXPECT_EQ(body.bytes, c.body);
  }
}

TEST(HttpRead, DeliversABodyFarLargerThanItsBufferByteForByte) {
  const std::string sent = random_bytes(3 * 1024 * 1024 + 17);
  auto server = TestServer::http();
  server->serve("/large", sent);

  auto response = get(server->base_url() + "/large", {});
  ASSERT_TRUE(response) << response.error().message();
  Body body = read_body(*response, 1000);
  EXPECT_FALSE(body.error);
  EXPECT_TRUE(body.bytes == sent) << "received " << body.bytes.size() << " of " << sent.size();
}

TEST(HttpGet, ReturnsWithTheHeadBeforeTheBodyIsSent) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto server = TestServer::http();
  server->on_get("/late", [released](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider(
        "text/plain", [released](std::size_t, httplib::DataSink& sink) {
          // Bounded, so that a client that waits for the whole body still ends.
          bool in_time = released.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
          const std::string text = in_time ? "late body" : "get waited for the body";
          sink.write(text.data(), text.size());
          sink.done();
          return true;
        });
  });

  auto response = get(server->base_url() + "/late", {});
  release.set_value();
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(response->status(), 200);
  EXPECT_EQ(read_body(*response).bytes, "late body");
}

void redirect(TestServer& server, const std::string& from, const std::string& to, int status) {
  server.on_get(from, [to, status](const httplib::Request&, httplib::Response& response) {
    response.status = status;
    response.set_header("Location", to);
    response.set_content("a page about the move", "text/plain");
  });
}

TEST(HttpGet, FollowsRedirectsToTheFinalResponse) {
  auto server = TestServer::http();
  redirect(*server, "/old", "/middle", 301);
  redirect(*server, "/middle", server->base_url() + "/new", 302);
  server->serve("/new", "moved here", 404);

  auto response = get(server->base_url() + "/old", {});
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(response->status(), 404);
  EXPECT_EQ(response->reason(), "Not Found");
  EXPECT_EQ(read_body(*response).bytes, "moved here");
  EXPECT_THAT(server->requests(), ::testing::ElementsAre("/old", "/middle", "/new"));
}

TEST(HttpGet, RefusesARedirectToAnotherScheme) {
  struct Case {
    std::string target;
    std::string scheme;
  };
  const Case cases[] = {
      {"file:///etc/passwd", "file"},
      {"ftp://127.0.0.1/font.ttf", "ftp"},
      {"gopher://127.0.0.1/font.ttf", "gopher"},
  };
  auto server = TestServer::http();
  for (const Case& c : cases) redirect(*server, "/to-" + c.scheme, c.target, 302);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto response = get(server->base_url() + "/to-" + c.scheme, {});
    ASSERT_FALSE(response);
    EXPECT_THAT(response.error().message(), HasSubstr('"' + c.scheme + '"'));
  }
}

TEST(HttpGet, GivesUpAfterTenRedirects) {
  auto server = TestServer::http();
  redirect(*server, "/loop", "/loop", 302);

  auto response = get(server->base_url() + "/loop", {});
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error().message(), HasSubstr("redirects"));
  EXPECT_EQ(server->requests().size(), 11u);
}

TEST(HttpRead, ReportsAConnectionThatBreaksMidBody) {
  const std::string part = random_bytes(1000);
  auto server = TestServer::http();
  // Promises far more than it sends, then drops the connection.
  server->on_get("/sized", [part](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(100000, "application/octet-stream",
                                  [part](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    if (offset == 0) sink.write(part.data(), part.size());
                                    return offset == 0;
                                  });
  });
  // Stops before the last chunk.
  server->on_get("/chunked", [part](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("application/octet-stream",
                                          [part](std::size_t offset, httplib::DataSink& sink) {
                                            if (offset == 0) sink.write(part.data(), part.size());
                                            return offset == 0;
                                          });
  });

  for (const char* path : {"/sized", "/chunked"}) {
    SCOPED_TRACE(path);
    auto response = get(server->base_url() + path, {});
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->status(), 200);
    Body body = read_body(*response, 100);
    EXPECT_TRUE(body.bytes == part) << "received " << body.bytes.size() << " bytes";
    ASSERT_TRUE(body.error);
    EXPECT_TRUE(testing::says_any(body.error->message(), testing::CUT_OFF_BODY))
        << body.error->message();
  }
}

#ifdef GLYPHMARK_WATCH_ALLOCATIONS
TEST(HttpRead, AReaderBehindTheTransferNeverHasTheWholeBodyHeld) {
  // A gzip transfer encoding, which libcurl decodes unasked: each piece that
  // arrives becomes about a thousand times as many bytes at once.
  constexpr std::size_t SIZE = 32 * 1024 * 1024;
  testing::SilentServer server("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n" +
                               testing::gzip_font_of_size(SIZE));
  const std::string url = server.base_url() + "/big";
  largest_allocation = 0;
  watching = true;
  auto response = get(url, {});
  if (!response && response.error().message() == testing::UNASKED_GZIP)
    GTEST_SKIP() << "this libcurl refuses the coding, so nothing is decoded to be held";
  ASSERT_TRUE(response) << response.error().message();
  char buffer[8192];
  std::size_t total = 0;
  while (total < SIZE) {
    Result<std::size_t> count = response->read(buffer, sizeof buffer);
    ASSERT_TRUE(count) << count.error().message();
    ASSERT_GT(*count, 0u) << "ended after " << total << " bytes";
    total += *count;
  }
  watching = false;
  server.hang_up();

  EXPECT_EQ(total, SIZE);
  // What waits to be read stays within the client's buffer, 64 KiB and one
  // piece of libcurl's more.
  EXPECT_LT(largest_allocation, 1024u * 1024u);
}
#endif

// The finder's answer decides, over the environment's proxy; without one the
// environment's is taken, as libcurl reads it.
TEST(HttpProxy, TheFindersAnswerDecidesAndWithoutOneTheEnvironment) {
  testing::ForwardProxy proxy;
  testing::RefusedPort nowhere;
  auto server = TestServer::http();
  server->serve("/font.ttf", "through");
  // Only the proxy knows where the test domain is.
  const std::string by_name = "http://fonts.test:" + std::to_string(server->port()) + "/font.ttf";
  struct Case {
    const char* what;
    std::optional<std::string> answer;  // nothing: no finder at all
    std::string url;
    std::string environment;  // http_proxy
    std::vector<std::string> proxied;
  };
  const Case cases[] = {
      {"a proxy", proxy.url(), by_name, nowhere.base_url("http"), {"GET " + by_name}},
      {"none, whatever the environment says",
       "",
       server->base_url() + "/font.ttf",
       nowhere.base_url("http"),
       {}},
      {"no say", std::nullopt, by_name, proxy.url(), {"GET " + by_name}},
  };
  std::size_t before = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScopedEnv environment("http_proxy", c.environment);
    Options options;
    if (c.answer) options.find_proxy = [&c](const std::string&) { return c.answer; };
    auto response = get(c.url, options);
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(read_body(*response).bytes, "through");
    const std::vector<std::string> seen = proxy.requests();
    EXPECT_EQ(std::vector<std::string>(seen.begin() + static_cast<long>(before), seen.end()),
              c.proxied);
    before = seen.size();
  }
}

TEST(HttpProxy, TheFinderIsToldTheOriginAloneNeverThePathOrQuery) {
  auto server = TestServer::http();
  server->serve("/webfonts/v1/webfonts", "{}");
  std::vector<std::string> asked;
  std::string answer;  // straight to the server
  Options options;
  options.find_proxy = [&](const std::string& origin) {
    asked.push_back(origin);
    return answer;
  };
  const std::string port = std::to_string(server->port());

  for (const std::string& url :
       {server->base_url() + "/webfonts/v1/webfonts?key=AIzaSecret#part",
        "http://user:password@127.0.0.1:" + port + "/webfonts/v1/webfonts"}) {
    SCOPED_TRACE(url);
    auto response = get(url, options);
    ASSERT_TRUE(response) << response.error().message();
  }
  // Without a port in the address none is added. The request goes to a proxy
  // that is not there, so no name is looked up.
  testing::RefusedPort nowhere;
  answer = nowhere.base_url("http");
  EXPECT_FALSE(get("https://fonts.test/webfonts/v1/webfonts?key=AIzaSecret", options));
  const std::string with_port = "http://127.0.0.1:" + port + "/";
  EXPECT_EQ(asked, (std::vector<std::string>{with_port, with_port, "https://fonts.test/"}));
}

// Whatever the finder names (GNOME's settings through glib-networking give
// the credentials escaped, an environment read by libproxy as typed), a
// proxy that cannot be used is named without its user name and password,
// and libcurl's words, which quote its address as given, show neither.
TEST(HttpProxy, NoMessageShowsTheUserNameOrPasswordOfTheProxy) {
  testing::RefusedPort down;
  const std::string port = std::to_string(down.port());
  struct Case {
    std::string answer;
    std::string named;  // the proxy as our own message names it
  };
  const Case cases[] = {
      {"http://bob:s3cr@t-Pw@127.0.0.1:" + port, "http://127.0.0.1:" + port},
      {"http://bob:s3cr t-Pw@127.0.0.1:" + port, "http://127.0.0.1:" + port},
      {"http://bob:s3cr/t-Pw@127.0.0.1:" + port, "http://127.0.0.1:" + port},
      {"http://bob:s3cr#t-Pw@127.0.0.1:" + port, "http://127.0.0.1:" + port},
      {"http://bob:s3cr?t-Pw@127.0.0.1:" + port, "http://127.0.0.1:" + port},
      {"socks5h://bob:s3cr@t-Pw@127.0.0.1:" + port, "socks5h://127.0.0.1:" + port},
      // Escaped, at an address libcurl cannot read for its port.
      {"http://bob:s3cr%2Ft-Pw@127.0.0.1:99999", "http://127.0.0.1:99999"},
      // A user name inside a word of our own leaves the word whole.
      {"http://ttp:s3cr@t-Pw@127.0.0.1:" + port, "http://127.0.0.1:" + port},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Options options;
    options.find_proxy = [&c](const std::string&) { return c.answer; };
    auto response = get("http://fonts.test/font.ttf", options);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message(), "could not reach the proxy " + c.named);
    std::string said = response.error().message();
    if (const Error* cause = response.error().cause()) said += "\n" + cause->message();
    for (const char* word : {"bob", "s3cr", "t-Pw"})
      EXPECT_EQ(said.find(word), std::string::npos) << word << " in:\n" << said;
  }
}

// A read on one thread, waiting on a server that has said all it will, ends
// as soon as another thread stops the transfer, whether the read had begun to
// wait by then or not: the client's own limits would take half a minute.
TEST(HttpRead, StoppedFromAnotherThreadEndsAReadThatWaits) {
  testing::SilentServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst");
  auto response = get(server.base_url() + "/stalls", {});
  ASSERT_TRUE(response) << response.error().message();
  auto read = std::async(std::launch::async, [&response] {
    char buffer[100];
    std::size_t total = 0;
    for (;;) {
      Result<std::size_t> count = response->read(buffer, sizeof buffer);
      if (!count) return std::to_string(total) + " bytes, then " + count.error().message();
      total += *count;
    }
  });
  response->stop();
  const std::string outcome = read.get();
  server.hang_up();
  // The five bytes may or may not have been read first.
  EXPECT_THAT(outcome, ::testing::AnyOf("0 bytes, then the transfer was stopped",
                                        "5 bytes, then the transfer was stopped"));
}

// libcurl looks a name up on a thread of its own, which the system's resolver
// holds for as long as it retries: 150 s here. The request ends at the
// connection limit all the same, while the resolver is still on its first
// try (a query each for the IPv4 and the IPv6 address).
TEST(HttpGet, ANameThatNeverResolvesEndsAtTheConnectionLimit) {
  std::string why_not;
  std::string failure;
  std::size_t queries = 0;
  // Only a thread of its own moves into the name server's namespaces.
  std::thread([&] {
    testing::SilentNameServer name_server("timeout:30 attempts:5");
    why_not = name_server.why_not();
    if (!why_not.empty()) return;
    Options options;
    options.connect_timeout = std::chrono::seconds(1);
    auto response = get("http://catalogue.test/", options);
    queries = name_server.queries();
    failure = response ? "a response" : response.error().message();
  }).join();
  if (!why_not.empty()) GTEST_SKIP() << "needs " << why_not;

  EXPECT_TRUE(testing::says_any(failure, testing::RESOLVING_TIMED_OUT)) << failure;
  EXPECT_GE(queries, 1u) << "the name server was never asked";
  EXPECT_LE(queries, 2u) << "the request waited for the resolver's retries";
}

// A stop wakes the wait under way: the client's own bound on one wait (a
// second) is not what ends it. No speed limit is set, so that none of
// libcurl's timers ends the wait either.
TEST(HttpRead, StopWakesTheWaitUnderWay) {
  testing::SilentServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
  Options options;
  options.low_speed_bytes = 0;
  options.low_speed_time = std::chrono::seconds(0);
  auto response = get(server.base_url() + "/stalls", options);
  ASSERT_TRUE(response) << response.error().message();
  waits_sat_out = 0;
  const int before = bounded_waits_begun;
  auto read = std::async(std::launch::async, [&response] {
    char buffer[100];
    return response->read(buffer, sizeof buffer);
  });
  while (bounded_waits_begun == before) std::this_thread::yield();
  stopping = true;
  response->stop();
  const Result<std::size_t> outcome = read.get();
  stopping = false;
  server.hang_up();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message(), "the transfer was stopped");
  EXPECT_EQ(waits_sat_out, 0);
}

}  // namespace
}  // namespace glyphmark::http
