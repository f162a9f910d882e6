#pragma once
// A forward proxy on 127.0.0.1 for tests. It takes absolute-form HTTP
// requests ("GET http://fonts.test:8080/a.ttf"), CONNECT, and SOCKS 5, and it
// alone knows where names under ".test" are: each is 127.0.0.1. A request for
// such a name reaches a loopback server only through it.

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace glyphmark::testing {

class ForwardProxy {
 public:
  // Given a status ("403 Forbidden"), it answers every HTTP request with that,
  // and every SOCKS one with "not allowed", and forwards nothing.
  explicit ForwardProxy(std::string refusal = "");
  // One that answers every HTTP request without these Basic credentials
  // with 407, asking for them.
  struct Credentials {
    std::string user;
    std::string password;
  };
  explicit ForwardProxy(const Credentials& asked);
  ~ForwardProxy();  // ends every connection and joins its threads
  ForwardProxy(const ForwardProxy&) = delete;
  ForwardProxy& operator=(const ForwardProxy&) = delete;

  // "http://127.0.0.1:PORT".
  std::string url() const;
  int port() const { return port_; }

  // What it was asked so far, in order, as method and target:
  // "GET http://fonts.test:8080/a.ttf", "CONNECT api.test:8443",
  // "SOCKS5 localhost:8080" (a name as the client gave it, or an address);
  // one it asked credentials for ends " (407)".
  std::vector<std::string> requests() const;

 private:
  void accept_connections();
  void serve(int client);
  void serve_socks(int client, std::string data);

  std::string refusal_;
  std::string authorization_;  // the Proxy-Authorization value it asks for; empty: none
  int listener_ = -1;
  int port_ = 0;
  // Readable once the proxy stops, waking every wait of its threads.
  int stop_[2] = {-1, -1};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<std::string> requests_;
};

}  // namespace glyphmark::testing
