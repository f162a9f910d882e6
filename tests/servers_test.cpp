// The test servers themselves: other tests rely on them to tell the truth.
#include "servers.hpp"

#include <gtest/gtest.h>

#include "net/http.hpp"

namespace glyphmark::testing {
namespace {

std::string fetch(const std::string& url, const http::Options& options = {}) {
  auto response = http::get(url, options);
  if (!response) return "no response: " + response.error().message();
  std::string body;
  char buffer[256];
  for (;;) {
    auto n = response->read(buffer, sizeof buffer);
    if (!n || *n == 0) break;
    body.append(buffer, *n);
  }
  return body;
}

TEST(TestServerTest, ServingAPathAgainReplacesItsResponse) {
  auto server = TestServer::http();
  server->serve("/doc", "first");
  EXPECT_EQ(fetch(server->base_url() + "/doc"), "first");
  server->serve("/doc", "second");
  EXPECT_EQ(fetch(server->base_url() + "/doc"), "second");
  EXPECT_EQ(server->requests(), (std::vector<std::string>{"/doc", "/doc"}));
}

TEST(TestServerTest, HttpsIsTrustedThroughItsOwnCertificate) {
  auto server = TestServer::https();
  server->serve("/doc", "secure");
  EXPECT_EQ(fetch(server->base_url() + "/doc?x=1", {server->ca_file()}), "secure");
  EXPECT_EQ(server->requests(), (std::vector<std::string>{"/doc?x=1"}));
}

}  // namespace
}  // namespace glyphmark::testing
