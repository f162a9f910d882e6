// Installing a family of four files, 1 MB and 50 MB each, over loopback HTTPS
// as a whole process, against curl fetching the same files followed by an
// fsync of each; with the peak memory of both.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "font_maker.hpp"
#include "servers.hpp"
#include "spawn.hpp"
#include "store/dirs.hpp"
#include "temp_home.hpp"

namespace {

using namespace glyphmark;

constexpr int FILES = 4;
constexpr const char* FAMILY = "Bench Sans";

// A TrueType file whose one table is bytes that no layer can compress.
std::string random_font(std::size_t size) {
  std::mt19937_64 dice(size);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t word = dice();
    std::memcpy(bytes.data() + i, &word, sizeof word);
  }
  const std::string head = testing::font_head(size);
  bytes.replace(0, head.size(), head);
  return bytes;
}

struct Files {
  testing::TempHome home;
  std::unique_ptr<testing::TestServer> server = testing::TestServer::https({.tcp_nodelay = true});

  Files() {
    for (int megabytes : {1, 50}) {
      auto body =
          std::make_shared<std::string>(random_font(static_cast<std::size_t>(megabytes) * 1000000));
      for (int i = 0; i < FILES; ++i)
        server->on_get(path(megabytes, i), [body](const httplib::Request&, httplib::Response& r) {
          r.set_content(*body, "font/ttf");
        });
    }
    setenv("CURL_CA_BUNDLE", server->ca_file().c_str(), 1);
  }

  static std::string path(int megabytes, int file) {
    return "/f/" + std::to_string(megabytes) + "/" + std::to_string(file) + ".ttf";
  }
  std::string address(int megabytes, int file) const {
    return server->base_url() + path(megabytes, file);
  }
  std::string curl_target(int file) const {
    return home.font_dir() + "curl-" + std::to_string(file) + ".ttf";
  }

  // Each run starts from an empty font directory.
  void clear() const {
    testing::remove_tree(home.font_dir());
    if (!recursively_create(home.font_dir())) std::abort();
  }
};

Files& files() {
  static Files instance;
  return instance;
}

void report(benchmark::State& state, double peak_kib_total) {
  state.counters["peak_rss_kib"] =
      benchmark::Counter(peak_kib_total, benchmark::Counter::kAvgIterations);
}

void install(benchmark::State& state) {
  const int megabytes = static_cast<int>(state.range(0));
  std::vector<std::string> argv = {BENCH_INSTALL_FAMILY, FAMILY};
  for (int i = 0; i < FILES; ++i) argv.push_back(files().address(megabytes, i));
  double peak = 0;
  for (auto _ : state) {
    files().clear();
    const bench::Finished run = bench::run_to_end(argv);
    if (!run.succeeded) state.SkipWithError("the install failed");
    state.SetIterationTime(run.seconds);
    peak += static_cast<double>(run.peak_rss_kib);
  }
  report(state, peak);
}

// With a second argument of 1, curl asks the server to close each connection,
// so that every file costs a connection of its own, as the install's do.
void curl_and_fsync(benchmark::State& state) {
  const int megabytes = static_cast<int>(state.range(0));
  std::vector<std::string> argv = {"curl", "-sS", "--fail", "--cacert", files().server->ca_file()};
  if (state.range(1) == 1) argv.insert(argv.end(), {"-H", "Connection: close"});
  for (int i = 0; i < FILES; ++i) {
    argv.insert(argv.end(), {"-o", files().curl_target(i), files().address(megabytes, i)});
  }
  double peak = 0;
  for (auto _ : state) {
    files().clear();
    bench::Finished run = bench::run_to_end(argv);
    if (!run.succeeded) state.SkipWithError("curl failed");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < FILES; ++i) {
      const int fd = open(files().curl_target(i).c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0 || fsync(fd) != 0) state.SkipWithError("fsync failed");
      if (fd >= 0) close(fd);
    }
    run.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(run.seconds);
    peak += static_cast<double>(run.peak_rss_kib);
  }
  report(state, peak);
}

BENCHMARK(install)->Arg(1)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(curl_and_fsync)
    ->Args({1, 0})
    ->Args({50, 0})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
