// Start-up: name the program, bring up GTK, find the font directory and fetch
// the catalogue, then hand everything to the one task and run the main loop.
#include <gtk/gtk.h>

#include <stdlib.h>

#include <cstdio>
#include <string>
#include <utility>

#include "base/error.hpp"
#include "channel.hpp"
#include "log_writer.hpp"
#include "net/desktop_proxy.hpp"
#include "net/proxy_secrets.hpp"
#include "service/obtain.hpp"
#include "service/settings.hpp"
#include "store/dirs.hpp"
#include "task.hpp"
#include "ui/app.hpp"
#include "ui/event_loop.hpp"
#include "worker.hpp"

namespace {

using namespace glyphmark;

int fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

// A password typed with an "@", "/", "#", "?" or a space unescaped makes an
// address no parser reads back, and each says so quoting it: escaped once
// here, libcurl, libproxy and WebKit's own processes all read it as the
// person meant it.
void escape_proxy_credentials() {
  for (const char* name : PROXY_VARIABLES) {
    const char* value = getenv(name);
    if (!value) continue;
    const std::string escaped = with_credentials_escaped(value);
    if (escaped != value) setenv(name, escaped.c_str(), 1);
  }
}

// Every request, the catalogue's and each font file's, takes the path the
// desktop names, the one WebKit takes for the preview; a lookup that gives
// no answer is said, as the program's other lines are, without a proxy's
// user name or password.
Service catalogue_service(const Settings& settings) {
  http::Options options{settings.ca_bundle};
  options.proxy_secrets = settings.proxy_secrets;
  options.find_proxy = desktop_proxy_finder(
      options.connect_timeout, [secrets = settings.proxy_secrets](const Error& why) {
        std::fprintf(stderr, "%s\n", without_secrets(long_form(why), secrets).c_str());
      });
  return Service{settings.api_url, settings.api_key, std::move(options)};
}

int run_main_task(std::string font_dir, FontsList fonts, Service service, std::string css_base) {
  auto [event_sender, event_receiver] = make_channel<Event>();
  App app = App::create(std::move(fonts), std::move(font_dir), event_sender, std::move(service),
                        std::move(css_base));
  auto [refresh_sender, refresh_receiver] = make_channel<RefreshRequest>();
  attach_task(FontCacheWorker(std::move(refresh_receiver)),
              make_event_loop(std::move(app), std::move(event_sender), std::move(event_receiver),
                              std::move(refresh_sender)));
  // Closing the window ends the process here: a refresh still queued or
  // running is abandoned.
  gtk_main();
  return 0;
}

}  // namespace

// Command-line arguments are ignored, GTK's own options included.
int main() {
  g_set_prgname("Glyphmark");
  g_set_application_name("Glyphmark");
  escape_proxy_credentials();
  // The settings are read once and for all here and handed down as values; no
  // child (fc-cache, WebKit's own processes) is to inherit the key.
  Settings settings = load_settings();
  unsetenv("GLYPHMARK_API_KEY");
  // Before GTK, GIO or their modules write a line.
  hide_secrets_in_glib_log(settings.proxy_secrets);
  if (!gtk_init_check(nullptr, nullptr) || !g_main_context_acquire(g_main_context_default())) {
    return fail("failed to initialize GTK Application");
  }
  Result<std::string> font_dir = font_cache();
  if (!font_dir) return fail(short_form(font_dir.error()));
  Service service = catalogue_service(settings);
  Result<FontsList> fonts = obtain(Sorting::Trending, service);
  if (!fonts) return fail("failed to get font archive: " + long_form(fonts.error()));
  return run_main_task(std::move(font_dir).value(), std::move(fonts).value(), std::move(service),
                       std::move(settings.css_url));
}
