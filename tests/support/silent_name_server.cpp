/*
 * Gives the calling thread a network and mount namespace in which name lookups go to a UDP socket
 * that is read only to count. The constructor goes step by step and stops at the first failure,
 * leaving the reason in why_not_; the destructor closes, unmounts and deletes only what was
 * reached. Build and destroy the object in the same thread, which stays in the new namespaces
 * afterwards.
 */
#include "silent_name_server.hpp"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace glyphmark::testing {

namespace {

constexpr const char* SYSTEM_RESOLV_CONF = "/etc/resolv.conf";

// Reads errno, so call it straight after the failing call, before close() or another call can
// change it.
std::string failed(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// A new network namespace has loopback down.
std::string bring_loopback_up() {
  const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (control < 0) return failed("socket");
  ifreq request = {};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  std::string why_not;
  if (ioctl(control, SIOCGIFFLAGS, &request) != 0) {
    why_not = failed("reading loopback's flags");
  } else {
    // The flags are read first and written back with two added, so the others keep their values.
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    if (ioctl(control, SIOCSIFFLAGS, &request) != 0) why_not = failed("bringing loopback up");
  }
  close(control);
  return why_not;
}

}  // namespace

SilentNameServer::SilentNameServer(const std::string& options) {
  if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
    why_not_ = failed("a network and mount namespace of its own (root)");
    return;
  }
  // Nothing mounted here may reach the namespace the rest of the process is in.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why_not_ = failed("making the mounts private");
    return;
  }
  if (why_not_ = bring_loopback_up(); !why_not_.empty()) return;
  socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    why_not_ = failed("a name server's socket on 127.0.0.1:53");
    return;
  }
  char path[] = "/tmp/glyphmark-resolv-XXXXXX";
  const int file = mkstemp(path);
  if (file < 0) {
    why_not_ = failed("a resolv.conf");
    return;
  }
  close(file);
  resolv_conf_ = path;
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // mounted.
  std::ofstream(resolv_conf_) << "nameserver 127.0.0.1\noptions " << options << "\n";
  if (mount(resolv_conf_.c_str(), SYSTEM_RESOLV_CONF, nullptr, MS_BIND, nullptr) != 0) {
    why_not_ = failed("mounting a resolv.conf over the system's");
    return;
  }
  mounted_ = true;
}

SilentNameServer::~SilentNameServer() {
  // A lookup still under way then meets a closed port, and ends at once.
  if (socket_ >= 0) close(socket_);
  if (mounted_) umount(SYSTEM_RESOLV_CONF);
  if (!resolv_conf_.empty()) unlink(resolv_conf_.c_str());
}

// Each recv() takes one waiting datagram, and one longer than the buffer still counts once. The
// total is kept: two queries, then one more, give 2 and then 3.
std::size_t SilentNameServer::queries() {
  char query[512];
  while (socket_ >= 0 && recv(socket_, query, sizeof query, MSG_DONTWAIT) >= 0) ++queries_;
  return queries_;
}

}  // namespace glyphmark::testing
