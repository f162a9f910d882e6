#include "net/http.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "net/curl_glue.hpp"
#include "net/proxy_secrets.hpp"

namespace glyphmark::http {

namespace {

// Once this much of the body waits to be read, the transfer pauses until the
// reader has drained it.
constexpr std::size_t BUFFER_LIMIT = 64 * 1024;
// An upper bound only: curl_multi_poll returns as soon as a socket is ready or
// one of libcurl's own timers is due.
constexpr std::chrono::milliseconds POLL_WAIT{1000};

using Clock = std::chrono::steady_clock;

CURLcode init_curl_once() {
  // libcurl's global state must be set up once, before the first handle, and
  // curl_global_init must not race with itself. Doing it on first use spares
  // every caller of the library an init/shutdown pair; the process's end
  // tears it down. A local static is set up once whichever thread comes
  // first, and not through pthread_once, whose leaks tests/lsan.supp lets
  // pass.
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  return result;
}

struct StatusLine {
  long code = 0;
  std::string reason;
};

std::string_view without_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// "HTTP/1.1 404 Not Found" gives 404 and "Not Found"; HTTP/2 sends no reason.
std::optional<StatusLine> parse_status_line(std::string_view line) {
  if (!line.starts_with("HTTP/")) return std::nullopt;
  line = without_line_end(line);
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  line.remove_prefix(space + 1);
  long code = 0;
  const auto [end, fault] = std::from_chars(line.data(), line.data() + line.size(), code);
  if (fault != std::errc()) return std::nullopt;
  line.remove_prefix(static_cast<std::size_t>(end - line.data()));
  if (line.starts_with(' ')) line.remove_prefix(1);
  return StatusLine{code, std::string(line)};
}

// "15 minutes", "1 second".
std::string duration_text(std::chrono::seconds duration) {
  const long long seconds = duration.count();
  const bool in_minutes = seconds % 60 == 0;
  const long long count = in_minutes ? seconds / 60 : seconds;
  std::string unit = in_minutes ? " minute" : " second";
  return std::to_string(count) + unit + (count == 1 ? "" : "s");
}

// The request's scheme, host and port (where the address gives one), as
// "https://host/" or "http://host:8080/"; nothing when the address cannot
// be read, which libcurl then reports.
std::optional<std::string> origin_of(const std::string& url) {
  curl::Url parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  std::string origin;
  for (const auto& [part, before] :
       {std::pair{CURLUPART_SCHEME, ""}, {CURLUPART_HOST, "://"}, {CURLUPART_PORT, ":"}}) {
    char* text = nullptr;
    const CURLUcode got = curl_url_get(parsed.get(), part, &text, 0);
    if (got == CURLUE_NO_PORT) continue;
    if (got != CURLUE_OK) return std::nullopt;
    origin += before;
    origin += text;
    curl_free(text);
  }
  return origin + "/";
}

// The proxy as messages name it: without the user name and password that its
// address may hold, which end at its last "@" (a proxy's address has no
// path, and a password typed with a "/" or an "@" is not escaped).
std::string without_credentials(const std::string& proxy) {
  const std::size_t scheme_end = proxy.find("://");
  const std::size_t start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
  const std::size_t at = proxy.rfind('@');
  if (at == std::string::npos || at < start) return proxy;
  return proxy.substr(0, start) + proxy.substr(at + 1);
}

bool is_location_header(std::string_view line) {
  constexpr std::string_view name = "location:";
  if (line.size() <= name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
  }
  std::string_view value = without_line_end(line.substr(name.size()));
  return value.find_first_not_of(" \t") != std::string_view::npos;
}

// Whether any connection libcurl opened was made, as the system tells it:
// a socket with a peer, seen as libcurl closes it and after each of its
// steps (a peer's reset leaves none by the close).
class Connections {
 public:
  curl_socket_t open(const curl_sockaddr& address) noexcept {
    // Not to be inherited by fc-cache.
    const curl_socket_t socket =
        ::socket(address.family, address.socktype | SOCK_CLOEXEC, address.protocol);
    if (socket == CURL_SOCKET_BAD) return socket;
    try {
      open_.push_back(socket);
    } catch (...) {
      ::close(socket);
      return CURL_SOCKET_BAD;
    }
    return socket;
  }

  int close(curl_socket_t socket) noexcept {
    made_ = made_ || has_peer(socket);
    std::erase(open_, socket);
    return ::close(socket);
  }

  void look() noexcept { made_ = made_ || std::ranges::any_of(open_, has_peer); }

  bool any_made() const { return made_; }

 private:
  static bool has_peer(curl_socket_t socket) noexcept {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    return getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &size) == 0;
  }

  std::vector<curl_socket_t> open_;
  bool made_ = false;
};

}  // namespace

struct Response::Transfer {
  // Whether the proxy was reached. Before the handles, whose cleanup closes
  // their sockets.
  Connections connections;
  curl::Easy easy;
  curl::Multi multi;
  char error_buffer[CURL_ERROR_SIZE] = {};

  long status = 0;
  std::string reason;
  std::string content_type;
  // The head under way is a redirect that libcurl is going to follow.
  bool redirecting = false;
  // The final response's head has ended.
  bool head_complete = false;

  std::string body;  // received bytes; those before body_start have been read
  std::size_t body_start = 0;
  bool paused = false;

  std::optional<CURLcode> outcome;  // set once the transfer has ended
  // Set by stop(), from another thread.
  std::atomic<bool> stopped{false};

  std::string proxy;  // the one the request goes through; empty for none
  // What libcurl's words must not show: the proxies' user names and
  // passwords, the options' and this proxy's.
  std::vector<std::string> secrets;

  // Past this the transfer is given up, however well it is going.
  Clock::time_point deadline;
  std::chrono::seconds total_time{};

  ~Transfer() {
    if (multi && easy) curl_multi_remove_handle(multi.get(), easy.get());
  }

  std::size_t unread() const { return body.size() - body_start; }

  // libcurl's words quote a proxy's address as it was given, password and
  // all, where it cannot read it.
  Error failure(CURLcode code) const {
    return Error(without_secrets(error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code),
                                 secrets));
  }

  std::string proxy_named() const {
    return "the proxy " + without_secrets(without_credentials(proxy), secrets);
  }

  Error asks_for_credentials() const {
    return Error(proxy_named() +
                 " asks for a user name and password: set them in GNOME's settings of the "
                 "HTTP proxy (org.gnome.system.proxy.http), which an HTTPS proxy of the same "
                 "host and port shares, or in http_proxy and https_proxy as "
                 "http://user:password@host:port");
  }

  // Why no response came; the proxy's fault is told as the proxy's.
  Error no_response(CURLcode code) const {
    if (proxy.empty()) return failure(code);
    const std::string named = proxy_named();
    long answer = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_HTTP_CONNECTCODE, &answer);
    if (answer == 407) return asks_for_credentials();
    if (answer >= 300) {
      return Error(named + " refused the connection (it answered " + std::to_string(answer) + ")");
    }
    if (code == CURLE_PROXY) return Error(named + " refused the connection", failure(code));
    // libcurl's own account of the connection (its primary port) differs
    // between its releases.
    if (!connections.any_made()) return Error("could not reach " + named, failure(code));
    // Through a tunnel the proxy made, what failed is the server's.
    if (answer == 200) return failure(code);
    return Error("the request through " + named + " failed", failure(code));
  }

  Error took_too_long() const {
    return Error("the transfer took longer than " + duration_text(total_time) +
                 ", the limit for one transfer");
  }

  void on_header_line(std::string_view line) {
    if (auto status_line = parse_status_line(line)) {
      status = status_line->code;
      reason = std::move(status_line->reason);
      redirecting = false;
      head_complete = false;
    } else if (without_line_end(line).empty()) {
      // An interim 1xx head, or a redirect being followed, is not the answer.
      head_complete = status >= 200 && !redirecting;
    } else if (status >= 300 && status < 400 && is_location_header(line)) {
      // The same test libcurl makes before following a redirect.
      redirecting = true;
    }
  }

  // Lets libcurl do whatever it can without waiting.
  Result<void> perform() {
    int running = 0;
    if (CURLMcode code = curl_multi_perform(multi.get(), &running); code != CURLM_OK) {
      return Error(curl_multi_strerror(code));
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE) outcome = message->data.result;
    }
    return success();
  }

  // Until a socket is ready, one of libcurl's timers is due or the deadline
  // has come.
  Result<void> wait_for_sockets() {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const auto wait = std::clamp(left, std::chrono::milliseconds(0), POLL_WAIT);
    if (CURLMcode code =
            curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
        code != CURLM_OK) {
      return Error(curl_multi_strerror(code));
    }
    return success();
  }

  template <class Predicate>
  Result<void> drive_until(Predicate reached) {
    while (!reached() && !outcome) {
      if (stopped) return Error("the transfer was stopped");
      if (Clock::now() >= deadline) return took_too_long();
      if (auto performed = perform(); !performed) return performed;
      if (!proxy.empty()) connections.look();
      // Poll only when libcurl got nowhere: a paused transfer waits on no socket,
      // so a poll then would sit out its whole bound.
      if (reached() || outcome) break;
      if (auto waited = wait_for_sockets(); !waited) return waited;
    }
    return success();
  }

  Result<void> resume() {
    if (!paused) return success();
    paused = false;
    if (CURLcode code = curl_easy_pause(easy.get(), CURLPAUSE_CONT); code != CURLE_OK) {
      return failure(code);
    }
    return success();
  }
};

namespace {

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  try {
    static_cast<Response::Transfer*>(user)->on_header_line({data, size * count});
    return size * count;
  } catch (...) {
    return 0;  // libcurl ends the transfer with an error
  }
}

curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) noexcept {
  return static_cast<Connections*>(user)->open(*address);
}

int on_close_socket(void* user, curl_socket_t socket) noexcept {
  return static_cast<Connections*>(user)->close(socket);
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& transfer = *static_cast<Response::Transfer*>(user);
  if (transfer.unread() >= BUFFER_LIMIT) {
    transfer.paused = true;
    return CURL_WRITEFUNC_PAUSE;  // libcurl hands these bytes over again on resume
  }
  try {
    transfer.body.append(data, size * count);
    return size * count;
  } catch (...) {
    return 0;
  }
}

CURLcode configure(Response::Transfer& transfer, const std::string& url, const Options& options) {
  CURL* easy = transfer.easy.get();
  CURLcode code = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
  };
  set(CURLOPT_ERRORBUFFER, transfer.error_buffer);
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 10L);
  // Name look-ups must not rely on signals in a process with threads.
  set(CURLOPT_NOSIGNAL, 1L);
  // A lookup the system's resolver keeps retrying (150 s with
  // "timeout:30 attempts:5") would otherwise hold the handle's cleanup until
  // it gives up, long after the connection limit said so; its thread is left
  // to end by itself.
  set(CURLOPT_QUICK_EXIT, 1L);
  // A proxy's reply to CONNECT would otherwise look like the response's head.
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_HEADERFUNCTION, on_header);
  set(CURLOPT_HEADERDATA, &transfer);
  set(CURLOPT_WRITEFUNCTION, on_body);
  set(CURLOPT_WRITEDATA, &transfer);
  set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connect_timeout.count()));
  set(CURLOPT_LOW_SPEED_LIMIT, options.low_speed_bytes);
  set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.low_speed_time.count()));
  if (!options.ca_bundle.empty()) set(CURLOPT_CAINFO, options.ca_bundle.c_str());
  if (std::optional<std::string> origin; options.find_proxy && (origin = origin_of(url))) {
    if (std::optional<std::string> proxy = options.find_proxy(*origin)) {
      transfer.proxy = std::move(*proxy);
      for (std::string& secret : proxy_secrets(transfer.proxy))
        transfer.secrets.push_back(std::move(secret));
      // "" keeps libcurl from taking one from the environment.
      set(CURLOPT_PROXY, transfer.proxy.c_str());
      set(CURLOPT_OPENSOCKETFUNCTION, on_open_socket);
      set(CURLOPT_OPENSOCKETDATA, &transfer.connections);
      set(CURLOPT_CLOSESOCKETFUNCTION, on_close_socket);
      set(CURLOPT_CLOSESOCKETDATA, &transfer.connections);
    }
  }
  return code;
}

}  // namespace

Response::Response(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

long Response::status() const {
  return transfer_->status;
}

const std::string& Response::reason() const {
  return transfer_->reason;
}

const std::string& Response::content_type() const {
  return transfer_->content_type;
}

Result<std::size_t> Response::read(char* buffer, std::size_t size) {
  Transfer& transfer = *transfer_;
  if (transfer.unread() == 0) {
    if (auto resumed = transfer.resume(); !resumed) return std::move(resumed).error();
    auto arrived = transfer.drive_until([&transfer] { return transfer.unread() > 0; });
    if (!arrived) return std::move(arrived).error();
  }
  if (transfer.unread() == 0) {
    if (*transfer.outcome != CURLE_OK) return transfer.failure(*transfer.outcome);
    return std::size_t{0};
  }
  const std::size_t count = std::min(size, transfer.unread());
  std::memcpy(buffer, transfer.body.data() + transfer.body_start, count);
  transfer.body_start += count;
  if (transfer.unread() == 0) {
    transfer.body.clear();
    transfer.body_start = 0;
  }
  return count;
}

// The poll under way, if any, returns at once.
void Response::stop() noexcept {
  transfer_->stopped = true;
  curl_multi_wakeup(transfer_->multi.get());
}

Result<Response> get(const std::string& url, const Options& options) {
  if (CURLcode code = init_curl_once(); code != CURLE_OK) return Error(curl_easy_strerror(code));
  auto transfer = std::make_unique<Response::Transfer>();
  transfer->total_time = options.total_time;
  transfer->secrets = options.proxy_secrets;
  transfer->deadline = Clock::now() + options.total_time;
  transfer->easy.reset(curl_easy_init());
  transfer->multi.reset(curl_multi_init());
  if (!transfer->easy || !transfer->multi) return Error(curl_easy_strerror(CURLE_FAILED_INIT));
#ifdef GLYPHMARK_HAVE_CURLMOPT_QUICK_EXIT
  // Newer libcurl runs lookups on the multi handle's threads, whose cleanup
  // would wait for them as the easy handle's did before CURLOPT_QUICK_EXIT.
  if (CURLMcode code = curl_multi_setopt(transfer->multi.get(), CURLMOPT_QUICK_EXIT, 1L);
      code != CURLM_OK) {
    return Error(curl_multi_strerror(code));
  }
#endif
  if (CURLcode code = configure(*transfer, url, options); code != CURLE_OK)
    return transfer->failure(code);
  if (CURLMcode code = curl_multi_add_handle(transfer->multi.get(), transfer->easy.get());
      code != CURLM_OK) {
    return Error(curl_multi_strerror(code));
  }
  Response::Transfer& state = *transfer;
  if (auto head = state.drive_until([&state] { return state.head_complete; }); !head) {
    return std::move(head).error();
  }
  if (!state.head_complete && *state.outcome != CURLE_OK) return state.no_response(*state.outcome);
  // Only a proxy asks for its own credentials.
  if (!state.proxy.empty() && state.status == 407) return state.asks_for_credentials();
  const char* content_type = nullptr;
  if (curl_easy_getinfo(state.easy.get(), CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK &&
      content_type) {
    state.content_type = content_type;
  }
  return Response(std::move(transfer));
}

}  // namespace glyphmark::http
