#pragma once
// Real HTTP and HTTPS servers on 127.0.0.1 for tests, on a port the system
// picks, each serving from a thread of its own and recording what it is asked.

#include <httplib.h>
#include <netinet/in.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace glyphmark::testing {

// What a test certificate says: when it is valid, in seconds from now, and
// for which names (as subjectAltName lists them).
struct CertificateSpec {
  long valid_from = -3600;
  long valid_until = 24 * 3600;
  std::string names = "IP:127.0.0.1,DNS:localhost";
};

// A self-signed certificate and key made at run time (by default valid now
// for 127.0.0.1 and localhost), written as PEM files into a temporary
// directory that lives as long as the object.
class TestCertificate {
 public:
  explicit TestCertificate(const CertificateSpec& spec = {});
  ~TestCertificate();
  const std::string& cert_file() const { return cert_file_; }  // also the CA to trust
  const std::string& key_file() const { return key_file_; }

 private:
  std::string dir_, cert_file_, key_file_;
};

struct ServerOptions {
  // Send each write at once. Without it a small answer written in two pieces
  // waits about 40 ms for the client's delayed acknowledgement, which hides
  // everything else in a measurement.
  bool tcp_nodelay = false;
  // What the certificate of an https server says.
  CertificateSpec certificate = {};
};

class TestServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  static std::unique_ptr<TestServer> http(ServerOptions options = {});
  // With a certificate of its own; trust it through ca_file() (CURL_CA_BUNDLE).
  static std::unique_ptr<TestServer> https(ServerOptions options = {});

  ~TestServer();  // stops the server and joins its thread

  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT", no trailing "/".
  std::string base_url() const;
  int port() const;
  // The PEM certificate to trust (https only; empty for http).
  std::string ca_file() const;

  // Serves GET `path` with the handler (replacing any earlier one).
  void on_get(const std::string& path, Handler handler);
  // Serves GET `path` with a fixed status and body.
  void serve(const std::string& path, std::string body, int status = 200,
             std::string content_type = "application/octet-stream");

  // The request targets received so far ("/path?query"), in order.
  std::vector<std::string> requests() const;

  struct Impl;

 private:
  explicit TestServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A TCP socket bound to a loopback port the system picks, and that port's
// address. The caller closes the socket.
std::pair<int, sockaddr_in> bound_loopback_socket();

// A loopback port that refuses connections for as long as the object lives:
// bound but never listening, so nothing else can take the port meanwhile.
class RefusedPort {
 public:
  RefusedPort();
  ~RefusedPort();
  RefusedPort(const RefusedPort&) = delete;
  RefusedPort& operator=(const RefusedPort&) = delete;

  int port() const { return port_; }
  // "SCHEME://127.0.0.1:PORT", no trailing "/".
  std::string base_url(const std::string& scheme) const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback port where a connection is never made: it listens, but its
// queue is already full, so the system drops every further attempt unanswered.
class FullPort {
 public:
  FullPort();
  ~FullPort();
  FullPort(const FullPort&) = delete;
  FullPort& operator=(const FullPort&) = delete;

  // "http://127.0.0.1:PORT", no trailing "/".
  std::string base_url() const;

 private:
  int listener_ = -1;
  int queued_ = -1;  // the connection that fills the queue
  int port_ = 0;
};

// A loopback server that accepts one connection, reads the request, sends
// `answer` ("" for nothing at all) and then says nothing more until the test
// hangs up; or, given `trickled`, sends that every eighth of a second until
// then.
class SilentServer {
 public:
  explicit SilentServer(std::string answer, std::string trickled = "");
  // The answer made for the request's path ("/font.ttf").
  using Answer = std::function<std::string(std::string_view path)>;
  SilentServer(Answer answer, std::string trickled);
  ~SilentServer();  // hangs up and joins its thread
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  // "http://127.0.0.1:PORT", no trailing "/".
  std::string base_url() const;

  // Blocks until a client's request has arrived and the answer has been
  // sent; false when none came within the bound.
  bool wait_for_request();
  // Ends the connection: the client sees the server go away.
  void hang_up();

 private:
  void serve();

  Answer answer_;
  std::string trickled_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool requested_ = false;
  bool hung_up_ = false;
};

}  // namespace glyphmark::testing
