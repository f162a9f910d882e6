/*
 * Runs a small proxy inside the test process: one thread accepts clients and hands each to a
 * thread of its own. That thread picks SOCKS or HTTP by the first byte, records the request,
 * answers with a refusal or connects to a loopback port, and then copies bytes both ways. Waits
 * for incoming data also watch the read end of a stop pipe, so the destructor can wake the threads
 * and join them. The request list is shared between the threads and the test under a mutex.
 */
#include "forward_proxy.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "servers.hpp"

namespace glyphmark::testing {

namespace {

constexpr std::string_view TEST_DOMAIN = ".test";
constexpr std::size_t MOST_HEAD = 64 * 1024;
constexpr char SOCKS_5 = 5;

// A socket closed with the object.
struct Socket {
  // -1 stands for no connection, so a failed connect can be held here too and tested with fd < 0.
  int fd = -1;
  explicit Socket(int descriptor) : fd(descriptor) {}
  ~Socket() {
    if (fd >= 0) close(fd);
  }
  // A copy would close the same descriptor twice, the second time perhaps one that another thread
  // has just opened.
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
};

// A send may take just part of the data, so this loops over the rest; empty data succeeds without
// a send. MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
// would end the test process.
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Waits until `fd` can be read or the proxy stops; false for the latter.
bool readable(int fd, int stop) {
  pollfd fds[] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
  while (poll(fds, 2, -1) < 0) {
    if (errno != EINTR) return false;
  }
  // Stop wins when both are ready. An error or hang-up on `fd` counts as readable, and the recv
  // that follows reports it.
  return !(fds[1].revents & POLLIN);
}

// The port of a "host:port" under the test domain; nothing for any other.
std::optional<int> test_port(std::string_view authority) {
  const std::size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  if (!authority.substr(0, colon).ends_with(TEST_DOMAIN)) return std::nullopt;
  // atoi gives 0 for text without digits, which the next line turns into nothing.
  // "fonts.test:8080" gives 8080, while "fonts.test" has no colon and has already been turned
  // down.
  const int port = std::atoi(std::string(authority.substr(colon + 1)).c_str());
  return port > 0 ? std::optional(port) : std::nullopt;
}

// The name asked for plays no part here and is never looked up; the port alone picks the server.
// Returns -1 when nothing accepts the connection.
int connect_loopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Copies bytes both ways until either side closes or the proxy stops.
void relay(int one, int other, int stop) {
  pollfd fds[] = {{one, POLLIN, 0}, {other, POLLIN, 0}, {stop, POLLIN, 0}};
  char buffer[16 * 1024];
  for (;;) {
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the two sockets, so a steady flow of data can't put off the stop.
    if (fds[2].revents) return;
    for (int i = 0; i < 2; ++i) {
      if (!fds[i].revents) continue;
      const ssize_t got = recv(fds[i].fd, buffer, sizeof buffer, 0);
      // The end of one direction ends both; a half-closed connection is not kept going.
      if (got <= 0) return;
      if (!send_all(fds[1 - i].fd, {buffer, static_cast<std::size_t>(got)})) return;
    }
  }
}

// Reads from `fd` onto `data` until it holds at least `size` bytes; false
// when the peer or the proxy stops first.
bool read_to(int fd, int stop, std::string& data, std::size_t size) {
  char buffer[4096];
  // A recv may bring more than was asked for. The surplus stays in `data`, and callers must use it
  // or pass it on, since it can't be read from the socket again.
  while (data.size() < size) {
    if (!readable(fd, stop)) return false;
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    data.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

// The head of an absolute-form request as a server takes it: the target
// without scheme and authority, and the connection closed after the answer.
std::string origin_form(std::string_view head, std::string_view method, std::string_view path) {
  // `head` must end with its blank line: the loop relies on finding a line end after each header.
  // Closing after one answer matters because relay copies later bytes unread, so a second request
  // on the connection would be neither rewritten nor recorded.
  std::string out = std::string(method) + " " + std::string(path) + " HTTP/1.1\r\n";
  std::size_t line = head.find("\r\n") + 2;
  while (line < head.size()) {
    const std::size_t end = head.find("\r\n", line);
    const std::string_view header = head.substr(line, end - line);
    line = end + 2;
    if (header.empty()) break;
    const std::string_view name = header.substr(0, header.find(':'));
    // The length test is needed because strncasecmp compares just name.size() characters, and a
    // shorter name such as "conn" would match.
    if (strncasecmp(name.data(), "connection", name.size()) == 0 && name.size() == 10) continue;
    if (strncasecmp(name.data(), "proxy-", 6) == 0) continue;
    out += std::string(header) + "\r\n";
  }
  return out + "Connection: close\r\n\r\n";
}

// "Basic " and the base64 of "user:password".
std::string basic_authorization(const ForwardProxy::Credentials& credentials) {
  const std::string plain = credentials.user + ":" + credentials.password;
  // Base64 takes four characters for every three bytes begun, and EVP_EncodeBlock adds a NUL,
  // hence the 1. "user:password" has 13 bytes, so 21 are reserved and the resize to the returned
  // 20 drops the NUL.
  std::string encoded(4 * ((plain.size() + 2) / 3) + 1, '\0');
  const int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                   reinterpret_cast<const unsigned char*>(plain.data()),
                                   static_cast<int>(plain.size()));
  encoded.resize(static_cast<std::size_t>(size));
  return "Basic " + encoded;
}

// The value of the head's first `name` header, without the white space
// around it; nothing when it has none.
std::optional<std::string_view> header_value(std::string_view head, std::string_view name) {
  for (std::size_t line = head.find("\r\n") + 2; line < head.size();) {
    const std::size_t end = head.find("\r\n", line);
    const std::string_view header = head.substr(line, end - line);
    line = end + 2;
    const std::size_t colon = header.find(':');
    // A line without a colon gives npos, which differs from the name's length and so is skipped
    // too. The view returned points into `head`, which must outlive it.
    if (colon != name.size() || strncasecmp(header.data(), name.data(), name.size()) != 0) continue;
    std::string_view value = header.substr(colon + 1);
    while (value.starts_with(' ')) value.remove_prefix(1);
    while (value.ends_with(' ')) value.remove_suffix(1);
    return value;
  }
  return std::nullopt;
}

}  // namespace

// The delegated constructor has already started the acceptor; url() and port() can be asked once
// this assignment is done.
ForwardProxy::ForwardProxy(const Credentials& asked) : ForwardProxy() {
  authorization_ = basic_authorization(asked);
}

ForwardProxy::ForwardProxy(std::string refusal) : refusal_(std::move(refusal)) {
  EXPECT_EQ(pipe2(stop_, O_CLOEXEC), 0);
  const auto [fd, address] = bound_loopback_socket();
  listener_ = fd;
  EXPECT_EQ(listen(listener_, 64), 0);
  port_ = ntohs(address.sin_port);
  // Started last, as the thread uses the stop pipe and the listener at once.
  acceptor_ = std::thread([this] { accept_connections(); });
}

ForwardProxy::~ForwardProxy() {
  const char stop = 's';
  // Nobody reads this byte, so the pipe stays readable and one write wakes all the waiting
  // threads.
  EXPECT_EQ(write(stop_[1], &stop, 1), 1);
  // The acceptor goes first: after that no thread is added to connections_, and the loop can walk
  // it without the lock. Holding mutex_ while joining could deadlock with a connection about to
  // record its request.
  acceptor_.join();
  for (std::thread& connection : connections_) connection.join();
  close(listener_);
  close(stop_[0]);
  close(stop_[1]);
}

std::string ForwardProxy::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> ForwardProxy::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void ForwardProxy::accept_connections() {
  while (readable(listener_, stop_[0])) {
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, client] { serve(client); });
  }
}

void ForwardProxy::serve(int client_fd) {
  const Socket client(client_fd);
  std::string head;
  if (!read_to(client.fd, stop_[0], head, 1)) return;
  if (head[0] == SOCKS_5) return serve_socks(client.fd, std::move(head));
  std::size_t head_end;
  while ((head_end = head.find("\r\n\r\n")) == std::string::npos) {
    // Asking for one byte more than is held means one further recv. The limit is tested before
    // reading, so `head` can reach 65536 + 4096 bytes before the client is dropped.
    if (head.size() > MOST_HEAD || !read_to(client.fd, stop_[0], head, head.size() + 1)) return;
  }
  // These bytes may be the start of a body, or tunnel data sent early. They have left the socket,
  // so relay would never see them.
  const std::string after_head = head.substr(head_end + 4);
  head.resize(head_end + 4);

  const std::string_view request_line = std::string_view(head).substr(0, head.find("\r\n"));
  const std::size_t space = request_line.find(' ');
  const std::string_view method = request_line.substr(0, space);
  const std::string_view target =
      request_line.substr(space + 1, request_line.rfind(' ') - space - 1);
  const bool authorized =
      authorization_.empty() || header_value(head, "Proxy-Authorization") == authorization_;
  {
    std::lock_guard lock(mutex_);
    // Recorded before any answer is sent, so a client that has its answer finds its request in
    // requests().
    requests_.push_back(std::string(method) + " " + std::string(target) +
                        (authorized ? "" : " (407)"));
  }
  if (!authorized) {
    send_all(client.fd,
             "HTTP/1.1 407 Proxy Authentication Required\r\n"
             "Proxy-Authenticate: Basic realm=\"test\"\r\n"
             "Content-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  if (!refusal_.empty()) {
    send_all(client.fd,
             "HTTP/1.1 " + refusal_ + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }

  std::string_view authority = target;
  std::string_view path = "/";
  const bool tunnel = method == "CONNECT";
  if (!tunnel) {
    constexpr std::string_view HTTP = "http://";
    if (!authority.starts_with(HTTP)) return;
    authority.remove_prefix(HTTP.size());
    if (const std::size_t slash = authority.find('/'); slash != std::string_view::npos) {
      path = authority.substr(slash);
      authority = authority.substr(0, slash);
    }
  }
  const std::optional<int> port = test_port(authority);
  // No port and a failed connect both end as -1, and so as the same 502.
  const Socket upstream(port ? connect_loopback(*port) : -1);
  if (upstream.fd < 0) {
    send_all(client.fd,
             "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  const bool started = tunnel ? send_all(client.fd, "HTTP/1.1 200 Connection established\r\n\r\n")
                              : send_all(upstream.fd, origin_form(head, method, path));
  if (started && send_all(upstream.fd, after_head)) relay(client.fd, upstream.fd, stop_[0]);
}

// SOCKS 5 without authentication: the name (or address) and port asked for
// are recorded as "SOCKS5 name:port", and a name under the test domain, or
// localhost, is 127.0.0.1.
void ForwardProxy::serve_socks(int client, std::string data) {
  // The greeting: version, the number of methods, the methods.
  if (!read_to(client, stop_[0], data, 2) ||
      !read_to(client, stop_[0], data, 2 + static_cast<unsigned char>(data[1])))
    return;
  // Dropping the greeting puts the request at index 0, where the fixed offsets below expect it;
  // bytes already read beyond the greeting are kept.
  data.erase(0, 2 + static_cast<unsigned char>(data[1]));
  if (!send_all(client, {"\x05\x00", 2})) return;
  // The request: version, command, a reserved byte, the address's type.
  if (!read_to(client, stop_[0], data, 5)) return;
  std::string host;
  std::size_t end = 0;
  if (data[3] == 3) {  // a name, after its length
    // `end` is where the two port bytes begin. For "a.test", six characters long, it is 11, so 13
    // bytes are needed.
    end = 5 + static_cast<unsigned char>(data[4]);
    if (!read_to(client, stop_[0], data, end + 2)) return;
    host = data.substr(5, end - 5);
  } else if (data[3] == 1) {  // an IPv4 address
    end = 8;
    if (!read_to(client, stop_[0], data, end + 2)) return;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, data.data() + 4, text, sizeof text);
    host = text;
  } else {
    return;
  }
  // The port comes high byte first: 0x1F 0x90 is 31 * 256 + 144 = 8080. Without the casts, bytes
  // above 127 would count as negative where char is signed.
  const int port =
      static_cast<unsigned char>(data[end]) * 256 + static_cast<unsigned char>(data[end + 1]);
  {
    std::lock_guard lock(mutex_);
    requests_.push_back("SOCKS5 " + host + ":" + std::to_string(port));
  }
  const bool known = host.ends_with(TEST_DOMAIN) || host == "localhost" || host == "127.0.0.1";
  const Socket upstream(known && refusal_.empty() ? connect_loopback(port) : -1);
  // Succeeded, or not allowed, with an empty bound address either way.
  std::string reply("\x05\x00\x00\x01\0\0\0\0\0\0", 10);
  // A failed connect gets the same "not allowed" code as a refused name.
  if (upstream.fd < 0) reply[1] = 2;
  if (!send_all(client, reply) || upstream.fd < 0) return;
  if (send_all(upstream.fd, data.substr(end + 2))) relay(client, upstream.fd, stop_[0]);
}

}  // namespace glyphmark::testing
