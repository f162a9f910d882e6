#pragma once
// A name server that takes every query and answers none, for the calling
// thread alone: the thread moves into a network and a mount namespace of its
// own, with loopback up, a UDP socket on 127.0.0.1:53, and a resolv.conf
// naming it mounted over /etc/resolv.conf. Threads it starts afterwards
// (libcurl's lookup thread) share all of it; the rest of the process sees
// none of it.

#include <cstddef>
#include <string>

namespace glyphmark::testing {

class SilentNameServer {
 public:
  // `options` is resolv.conf's line of that name: "timeout:30 attempts:5"
  // has the system's resolver wait 150 s in all for an answer.
  explicit SilentNameServer(const std::string& options);
  ~SilentNameServer();
  SilentNameServer(const SilentNameServer&) = delete;
  SilentNameServer& operator=(const SilentNameServer&) = delete;

  // Why the server could not be set up (no namespaces without root); empty
  // when it is.
  const std::string& why_not() const { return why_not_; }
  // The queries that have arrived so far.
  std::size_t queries();

 private:
  std::string why_not_;
  std::string resolv_conf_;  // the file mounted over the system's
  bool mounted_ = false;
  int socket_ = -1;
  std::size_t queries_ = 0;
};

}  // namespace glyphmark::testing
