// obtain over loopback HTTPS against a bare libcurl GET of the same body into
// a sink, both on a fresh connection per call.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>
#include <string>

#include "catalogue_doc.hpp"
#include "servers.hpp"
#include "service/obtain.hpp"

namespace {

using namespace glyphmark;

constexpr const char* CATALOGUE_PATH = "/webfonts/v1/webfonts";
constexpr const char* KEY = "AIzaBenchKey0123456789abcdefghijklmnopq";

// The small catalogue in trending order, the large one in alpha order, so one
// server and one set of addresses serve both sizes.
struct ListServer {
  std::unique_ptr<testing::TestServer> server = testing::TestServer::https({.tcp_nodelay = true});
  std::string small = testing::realistic_catalogue_json(1951);
  std::string large = testing::realistic_catalogue_json(19510);

  ListServer() {
    server->on_get(
        CATALOGUE_PATH, [this](const httplib::Request& request, httplib::Response& response) {
          const std::string& body = request.get_param_value("sort") == "alpha" ? large : small;
          response.set_content(body, "application/json");
        });
  }

  Service service() const {
    return Service{server->base_url(), std::string(KEY), {server->ca_file()}};
  }
};

ListServer& list_server() {
  static ListServer instance;
  return instance;
}

Sorting order_for(std::int64_t families) {
  return families == 1951 ? Sorting::Trending : Sorting::Alpha;
}

void obtain_catalogue(benchmark::State& state) {
  const Sorting sorting = order_for(state.range(0));
  const Service service = list_server().service();
  for (auto _ : state) {
    Result<FontsList> list = obtain(sorting, service);
    if (!list) state.SkipWithError(list.error().message().c_str());
    benchmark::DoNotOptimize(list);
  }
}

std::size_t sink(char*, std::size_t size, std::size_t count, void*) noexcept {
  return size * count;
}

void bare_curl_get(benchmark::State& state) {
  const ListServer& served = list_server();
  const std::string url = served.server->base_url() + CATALOGUE_PATH + "?sort=" +
                          (order_for(state.range(0)) == Sorting::Trending ? "trending" : "alpha") +
                          "&key=" + KEY;
  const std::string ca = served.server->ca_file();
  for (auto _ : state) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, sink);
    const CURLcode code = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    if (code != CURLE_OK) state.SkipWithError(curl_easy_strerror(code));
  }
}

BENCHMARK(obtain_catalogue)->Arg(1951)->Arg(19510)->Unit(benchmark::kMillisecond);
BENCHMARK(bare_curl_get)->Arg(1951)->Arg(19510)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
