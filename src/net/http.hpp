#pragma once
// A small HTTP(S) GET client over libcurl. It sets no header of its own,
// keeps certificate verification on, speaks only http and https, follows up
// to 10 redirects, and gives up on a server that stalls or takes too long.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace glyphmark::http {

// The proxy a request is to go through, in the form libcurl takes
// ("http://host:port", "socks5h://host:port"); "" to go straight to the
// server; nothing when the finder has no say, and libcurl's own reading of
// http_proxy, https_proxy and no_proxy decides. It is given the request's
// scheme, host and port alone ("https://host/", "http://host:8080/"): a path
// or a query may hold a key, and a proxy resolver (a PAC script from the
// network) has no need of either.
using ProxyFinder = std::function<std::optional<std::string>(const std::string& origin)>;

// How every transfer is made, the same for each request of a run.
struct Options {
  // A PEM file of certificates to trust instead of the system's store; empty:
  // the system's.
  std::string ca_bundle;
  // A stalled server must not hold the caller, the window's thread, for
  // ever: a connection not made within `connect_timeout`, or a transfer that
  // moves fewer than `low_speed_bytes` a second for `low_speed_time`, head
  // included, fails. Only tests set other values.
  std::chrono::seconds connect_timeout{30};
  long low_speed_bytes = 1024;
  std::chrono::seconds low_speed_time{30};
  // Nor may one that keeps just above that speed: a transfer not over within
  // `total_time` of its start, the reader's time included, fails. Fifteen
  // minutes bring the largest real font file (about 20 MB) over a line of
  // 200 kbit/s.
  std::chrono::seconds total_time{15 * 60};
  // Asked once for each request; unset, libcurl's own reading of the
  // environment decides.
  ProxyFinder find_proxy = {};
  // The user names and passwords of the proxies libcurl may take from the
  // environment (proxy_secrets of each): no message shows them, nor those of
  // a proxy the finder names.
  std::vector<std::string> proxy_secrets = {};
};

// The body of a response that arrived, readable whatever its status. Bytes are
// pulled from the transfer as the caller reads; nothing is held whole.
class Response {
 public:
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  // The final response's status code and its status line's reason phrase
  // ("Not Found"), as the server sent it.
  long status() const;
  const std::string& reason() const;
  // The final response's Content-Type, or empty when it gave none.
  const std::string& content_type() const;

  // Copies up to `size` bytes of the body into `buffer`; 0 means the body has
  // ended. A transfer failure mid-body is an Error with libcurl's description,
  // or, past the options' total time, "the transfer took longer than 15
  // minutes, the limit for one transfer".
  Result<std::size_t> read(char* buffer, std::size_t size);
  // Safe from any thread, while another reads: the transfer ends, and a read
  // that waits for the network, now or later, fails at once with "the
  // transfer was stopped".
  void stop() noexcept;

  struct Transfer;  // owns the libcurl handles

 private:
  friend Result<Response> get(const std::string& url, const Options& options);
  explicit Response(std::unique_ptr<Transfer> transfer);
  std::unique_ptr<Transfer> transfer_;
};

// Sends one GET and waits for the final response's head. Fails only when no
// response arrived (a redirect to another scheme, or an eleventh, counts as
// none): the Error's message is libcurl's own description of the failure
// (e.g. "Could not resolve host: example.invalid"), or the total time's.
// Through a proxy that could not be reached, the message is "could not reach
// the proxy http://host:port" with libcurl's as the cause; through one that
// refused the connection, "the proxy http://host:port refused the connection
// (it answered 403)"; through one that was reached and failed otherwise
// (answered what is no answer, or nothing), "the request through the proxy
// http://host:port failed" with libcurl's as the cause. A proxy's 407, to a
// tunnel or a request, is "the proxy http://host:port asks for a user name
// and password: …", saying where they are set. No message names a user or
// password the proxy's address holds, libcurl's words included.
Result<Response> get(const std::string& url, const Options& options);

}  // namespace glyphmark::http
