// The offline demo catalogue server: the service's web-font list, CSS API and
// font files on 127.0.0.1, from the manifest's real families or a made-up
// catalogue of any size. Prints its port on standard output, one line per
// request on standard error; ends on SIGINT, SIGTERM or SIGHUP.
//
//   demo_server [--port N] [--manifest FILE] [--synthetic COUNT] [--exit-with-parent]

#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "demo_catalogue.hpp"
#include "demo_routes.hpp"

namespace {

using namespace glyphmark;

struct Options {
  int port = 0;  // 0: the system picks one
  std::string manifest = GLYPHMARK_DEMO_MANIFEST;
  std::optional<std::size_t> synthetic;
  bool exit_with_parent = false;
};

constexpr const char* USAGE =
    "usage: demo_server [--port N] [--manifest FILE] [--synthetic COUNT] [--exit-with-parent]\n";

template <class Number>
bool parse_number(const char* text, Number& number) {
  const char* end = text + std::char_traits<char>::length(text);
  auto [rest, error] = std::from_chars(text, end, number);
  return error == std::errc() && rest == end;
}

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--exit-with-parent") {
      options.exit_with_parent = true;
      continue;
    }
    if (!value) return std::nullopt;
    ++i;
    if (arg == "--port") {
      if (!parse_number(value, options.port) || options.port < 0 || options.port > 65535)
        return std::nullopt;
    } else if (arg == "--manifest") {
      options.manifest = value;
    } else if (arg == "--synthetic") {
      std::size_t count = 0;
      if (!parse_number(value, count)) return std::nullopt;
      options.synthetic = count;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

Result<std::shared_ptr<const demo::DemoCatalogue>> catalogue(const Options& options,
                                                             const std::string& base_url) {
  auto real = demo::load_manifest(options.manifest, base_url);
  if (!real) return std::move(real).error();
  for (const std::string& why : real->skipped) std::cerr << "demo_server: skipped " << why << "\n";
  if (options.synthetic) {
    return std::make_shared<const demo::DemoCatalogue>(
        demo::synthetic_catalogue(*options.synthetic, base_url, *real));
  }
  return std::make_shared<const demo::DemoCatalogue>(std::move(real).value());
}

void log_request(const httplib::Request& request, const httplib::Response& response) {
  std::cerr << request.method << " " << demo::without_key(request.target) << " " << response.status
            << " " << response.body.size() << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) {
    std::cerr << USAGE;
    return 2;
  }
  // Every thread inherits the blocked set; the main thread takes the signals.
  sigset_t ending;
  sigemptyset(&ending);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  if (options->exit_with_parent) {
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) return 0;  // the parent was already gone
  }

  httplib::Server server;
  const int port = options->port == 0
                       ? server.bind_to_any_port("127.0.0.1")
                       : (server.bind_to_port("127.0.0.1", options->port) ? options->port : -1);
  if (port <= 0) {
    std::cerr << "demo_server: cannot listen on 127.0.0.1"
              << (options->port ? ":" + std::to_string(options->port) : "") << "\n";
    return 1;
  }
  const std::string base_url = "http://127.0.0.1:" + std::to_string(port);
  auto served = catalogue(*options, base_url);
  if (!served) {
    std::cerr << "demo_server: " << served.error().message() << "\n";
    return 1;
  }
  demo::add_routes(*served, [&server](const std::string& pattern, demo::Handler handler) {
    server.Get(pattern, std::move(handler));
  });
  server.set_logger(log_request);
  // Stopping waits for open keep-alive connections: keep their wait short.
  server.set_keep_alive_timeout(1);

  std::thread listener([&server] {
    server.listen_after_bind();
    kill(getpid(), SIGTERM);  // a listener that stops by itself ends the process
  });
  std::cout << port << std::endl;
  int signal = 0;
  sigwait(&ending, &signal);
  server.stop();
  listener.join();
  return 0;
}
