/*
 * Runs loopback endpoints that behave well or badly on purpose, with the certificates the HTTPS
 * one needs. TestServer wraps httplib: a factory fills an Impl, start() binds it and hands its
 * listening loop to a thread, and the server's threads then share the request log and the handler
 * table with the test under one mutex. RefusedPort, FullPort and SilentServer work on plain
 * sockets from bound_loopback_socket(), for a port that refuses, is full or falls silent. A
 * destructor that owns a thread joins it before the state it uses goes.
 */
#include "servers.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "base/freeable_ptr.hpp"
#include "temp_home.hpp"

namespace glyphmark::testing {

namespace {

using X509Ptr = FreeablePtr<X509, X509_free>;
using KeyPtr = FreeablePtr<EVP_PKEY, EVP_PKEY_free>;
using FilePtr = FreeablePtr<FILE, fclose>;

// Issuer and subject in the context are the same certificate, as it signs itself. The "hash" value
// is computed from its public key, so the key must be set before this runs.
void add_extension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  ASSERT_NE(ext, nullptr);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A self-signed certificate that is its own trust anchor.
void make_certificate(const std::string& cert_file, const std::string& key_file,
                      const CertificateSpec& spec) {
  KeyPtr key(EVP_EC_gen("P-256"));
  ASSERT_TRUE(key);
  X509Ptr cert(X509_new());
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Offsets are seconds from now: the default -3600 is an hour ago, and a negative valid_until
  // makes a certificate that has already expired.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), spec.valid_from);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), spec.valid_until);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
  add_extension(cert.get(), NID_subject_key_identifier, "hash");
  add_extension(cert.get(), NID_subject_alt_name, spec.names.c_str());
  // The signature covers the fields set above, so signing comes last.
  ASSERT_GT(X509_sign(cert.get(), key.get(), EVP_sha256()), 0);

  FilePtr out(std::fopen(cert_file.c_str(), "w"));
  ASSERT_TRUE(out);
  PEM_write_X509(out.get(), cert.get());
  out.reset(std::fopen(key_file.c_str(), "w"));
  ASSERT_TRUE(out);
  PEM_write_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
}

}  // namespace

TestCertificate::TestCertificate(const CertificateSpec& spec)
    : dir_(make_temp_dir()), cert_file_(dir_ + "/cert.pem"), key_file_(dir_ + "/key.pem") {
  make_certificate(cert_file_, key_file_, spec);
}

TestCertificate::~TestCertificate() {
  remove_tree(dir_);
}

struct TestServer::Impl {
  std::unique_ptr<TestCertificate> certificate;  // https only
  std::unique_ptr<httplib::Server> server;
  std::string scheme;
  int port = 0;
  std::thread thread;
  mutable std::mutex mutex;
  std::vector<std::string> requests;
  // httplib keeps the first route that matches, so each path is routed once
  // to whatever handler it currently has.
  std::map<std::string, std::shared_ptr<Handler>> handlers;
};

namespace {

std::unique_ptr<TestServer::Impl> start(std::unique_ptr<TestServer::Impl> impl,
                                        ServerOptions options) {
  // Accepted sockets take the option from the listening one, so it goes first.
  impl->server->set_tcp_nodelay(options.tcp_nodelay);
  // Runs before routing, so requests for paths with no route are recorded too; Unhandled lets
  // httplib go on to the route. The raw pointer stays good because moving the unique_ptr leaves
  // the Impl where it is.
  impl->server->set_pre_routing_handler(
      [raw = impl.get()](const httplib::Request& request, httplib::Response&) {
        std::lock_guard lock(raw->mutex);
        raw->requests.push_back(request.target);
        return httplib::Server::HandlerResponse::Unhandled;
      });
  impl->port = impl->server->bind_to_any_port("127.0.0.1");
  EXPECT_GT(impl->port, 0) << "cannot bind a loopback port";
  // The socket already listens, so clients may connect before the thread runs.
  impl->thread = std::thread([server = impl->server.get()] { server->listen_after_bind(); });
  return impl;
}

}  // namespace

TestServer::TestServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<TestServer> TestServer::http(ServerOptions options) {
  auto impl = std::make_unique<Impl>();
  impl->scheme = "http";
  impl->server = std::make_unique<httplib::Server>();
  return std::unique_ptr<TestServer>(new TestServer(start(std::move(impl), options)));
}

std::unique_ptr<TestServer> TestServer::https(ServerOptions options) {
  auto impl = std::make_unique<Impl>();
  impl->scheme = "https";
  // The TLS server reads both PEM files in its constructor, so they must exist first.
  impl->certificate = std::make_unique<TestCertificate>(options.certificate);
  impl->server = std::make_unique<httplib::SSLServer>(impl->certificate->cert_file().c_str(),
                                                      impl->certificate->key_file().c_str());
  EXPECT_TRUE(impl->server->is_valid()) << "the TLS server did not accept its certificate";
  return std::unique_ptr<TestServer>(new TestServer(start(std::move(impl), options)));
}

TestServer::~TestServer() {
  // stop() before the listening loop has started would be lost; wait for it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!impl_->server->is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string TestServer::base_url() const {
  return impl_->scheme + "://127.0.0.1:" + std::to_string(impl_->port);
}

int TestServer::port() const {
  return impl_->port;
}

std::string TestServer::ca_file() const {
  return impl_->certificate ? impl_->certificate->cert_file() : std::string();
}

void TestServer::on_get(const std::string& path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  // The slot is filled before the route is added, so the route's lookup with at() finds a handler.
  // A second call for the same path only swaps the handler; the route stays.
  auto [slot, added] = impl_->handlers.try_emplace(path);
  slot->second = std::make_shared<Handler>(std::move(handler));
  if (!added) return;
  impl_->server->Get(path, [raw = impl_.get(), path](const httplib::Request& request,
                                                     httplib::Response& response) {
    // The shared_ptr is copied under the lock and called outside it: a handler replaced during its
    // own run stays alive, and it may call requests() without a deadlock.
    std::shared_ptr<Handler> current;
    {
      std::lock_guard held(raw->mutex);
      current = raw->handlers.at(path);
    }
    (*current)(request, response);
  });
}

void TestServer::serve(const std::string& path, std::string body, int status,
                       std::string content_type) {
  on_get(path, [body = std::move(body), status, content_type = std::move(content_type)](
                   const httplib::Request&, httplib::Response& response) {
    response.status = status;
    response.set_content(body, content_type.c_str());
  });
}

std::vector<std::string> TestServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::pair<int, sockaddr_in> bound_loopback_socket() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_GE(fd, 0) << "cannot make a socket";
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The zeroed port asks the kernel to choose one; getsockname() then reads back which, in network
  // byte order. Hence ntohs() in the callers: port 8080 (0x1F90) is stored as the bytes 1F 90,
  // which a little-endian machine would read as 36895.
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
  EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  return {fd, address};
}

RefusedPort::RefusedPort() {
  const auto [fd, address] = bound_loopback_socket();
  fd_ = fd;
  port_ = ntohs(address.sin_port);
}

RefusedPort::~RefusedPort() {
  if (fd_ >= 0) close(fd_);
}

std::string RefusedPort::base_url(const std::string& scheme) const {
  return scheme + "://127.0.0.1:" + std::to_string(port_);
}

FullPort::FullPort() {
  const auto [fd, address] = bound_loopback_socket();
  listener_ = fd;
  port_ = ntohs(address.sin_port);
  // A queue of none still takes one connection; the one made here.
  EXPECT_EQ(listen(listener_, 0), 0);
  queued_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_EQ(connect(queued_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // For a listening socket the kernel reports its queue's length as unacked.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  tcp_info info{};
  // connect() can return before the listener has counted the connection, so the loop waits until
  // the queue shows it. Otherwise a client's attempt could still get in.
  do {
    std::this_thread::yield();
    socklen_t size = sizeof info;
    EXPECT_EQ(getsockopt(listener_, IPPROTO_TCP, TCP_INFO, &info, &size), 0);
  } while (info.tcpi_unacked < 1 && std::chrono::steady_clock::now() < bound);
  EXPECT_GE(info.tcpi_unacked, 1u) << "the queue never filled";
}

FullPort::~FullPort() {
  close(queued_);
  close(listener_);
}

std::string FullPort::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

SilentServer::SilentServer(std::string answer, std::string trickled)
    : SilentServer([answer = std::move(answer)](std::string_view) { return answer; },
                   std::move(trickled)) {}

SilentServer::SilentServer(Answer answer, std::string trickled)
    : answer_(std::move(answer)), trickled_(std::move(trickled)) {
  const auto [fd, address] = bound_loopback_socket();
  listener_ = fd;
  port_ = ntohs(address.sin_port);
  EXPECT_EQ(listen(listener_, 4), 0);
  // Started last, in the body: serve() uses the listener and also members declared after thread_,
  // such as the mutex, which are constructed by now.
  thread_ = std::thread([this] { serve(); });
}

SilentServer::~SilentServer() {
  // The thread may be waiting for the hang-up or in accept4(); hang_up() wakes it from the one,
  // shutdown() from the other. The descriptor is closed only after the join, so its number cannot
  // be reused while the thread still holds it.
  hang_up();
  // A server that no client reached is still waiting to accept.
  shutdown(listener_, SHUT_RDWR);
  thread_.join();
  close(listener_);
}

std::string SilentServer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

bool SilentServer::wait_for_request() {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return requested_; });
}

void SilentServer::hang_up() {
  std::lock_guard lock(mutex_);
  // Stays set: a hang-up before the request still lets the answer go out, but nothing trickles
  // after it, and a second call changes nothing.
  hung_up_ = true;
  changed_.notify_all();
}

void SilentServer::serve() {
  const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t got = recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  // "GET /path HTTP/1.1"
  const std::size_t path_at = request.find(' ') + 1;
  // In "GET /font.ttf HTTP/1.1" path_at is 4 and the next space is at 13, so the answer is made
  // for 9 characters. If nothing was read, npos + 1 wraps to 0 and the path is empty.
  const std::string answer =
      answer_(std::string_view(request).substr(path_at, request.find(' ', path_at) - path_at));
  // With MSG_NOSIGNAL a client that has gone gives an error here, not a SIGPIPE that would end the
  // test process.
  if (!answer.empty()) send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
  std::unique_lock lock(mutex_);
  requested_ = true;
  changed_.notify_all();
  // Each 125 ms timeout sends one piece, so a client held for a second gets about eight; the wait
  // releases the mutex, which lets hang_up() in.
  while (!changed_.wait_for(lock, std::chrono::milliseconds(125), [this] { return hung_up_; })) {
    if (!trickled_.empty()) send(client, trickled_.data(), trickled_.size(), MSG_NOSIGNAL);
  }
  close(client);
}

}  // namespace glyphmark::testing
