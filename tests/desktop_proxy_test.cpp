// The path GIO's resolvers name, taken by every request: the desktop's
// settings (GNOME's, read from a keyfile), the environment (through
// libproxy), with servers under the test domain that only the test's own
// forward proxy can reach.

#include "net/desktop_proxy.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/glib_glue.hpp"
#include "catalogue.hpp"
#include "catalogue/fonts.hpp"
#include "environment.hpp"
#include "forward_proxy.hpp"
#include "private_bus.hpp"
#include "servers.hpp"
#include "service/obtain.hpp"
#include "temp_home.hpp"

namespace glyphmark {
namespace {

using ::testing::ElementsAre;
using testing::ForwardProxy;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ScopedEnv;
using testing::TestServer;

constexpr const char* KEY = "AIzaProxy-Key_0123456789abcdefghijklmn";
constexpr const char* LIST_PATH = "/webfonts/v1/webfonts";

// An HTTPS catalogue server known as api.test, and a font server known as
// fonts.test, serving a file for each of the family's styles.
struct Servers {
  std::unique_ptr<TestServer> api =
      TestServer::https({.certificate = {.names = "DNS:api.test,IP:127.0.0.1"}});
  std::unique_ptr<TestServer> fonts = TestServer::http();

  explicit Servers(const std::vector<std::string>& variants = {"regular"}) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& variant : variants) {
      files.emplace_back(variant, font_url(variant));
      fonts->serve("/" + variant + ".ttf", testing::font_file("by way of the proxy"));
    }
    api->serve(LIST_PATH,
               testing::small_catalogue_json(
                   {testing::catalogue_family("Proxied Serif", "serif", std::move(files))}),
               200, "application/json");
  }
  std::string api_url() const { return "https://api.test:" + std::to_string(api->port()); }
  std::string font_url(const std::string& variant = "regular") const {
    return fonts_origin() + variant + ".ttf";
  }
  std::string fonts_origin() const {
    return "http://fonts.test:" + std::to_string(fonts->port()) + "/";
  }
  std::string authority_of_api() const { return "api.test:" + std::to_string(api->port()); }
};

// Fetches the catalogue and installs its one family with `options`; the
// catalogue's error, or the install's, or nothing.
std::optional<std::string> fetch_and_install(const Servers& servers, http::Options options) {
  options.ca_bundle = servers.api->ca_file();
  Result<FontsList> catalogue =
      obtain(Sorting::Trending, Service{servers.api_url(), std::string(KEY), options});
  if (!catalogue) return long_form(catalogue.error());
  std::string progress;
  Result<void> installed = catalogue->download(progress, "Proxied Serif", options);
  if (!installed) return long_form(installed.error());
  return std::nullopt;
}

void write_settings(const std::string& config_home, const std::string& text) {
  std::filesystem::create_directories(config_home + "/glib-2.0/settings");
  testing::write_file(config_home + "/glib-2.0/settings/keyfile", text);
}

// GIO makes its default resolver once, on first use, and reads the desktop's
// settings then: no other test of this binary uses it.
TEST(DesktopProxy, EveryRequestTakesThePathTheDesktopsSettingsName) {
  testing::TempHome home;
  ForwardProxy proxy;
  testing::RefusedPort nowhere;
  const std::string port = std::to_string(proxy.port());
  write_settings(home.path() + "/.config",
                 "[system/proxy]\nmode='manual'\nignore-hosts=@as ['127.0.0.1']\n"
                 "[system/proxy/http]\nhost='127.0.0.1'\nport=" +
                     port +
                     "\n"
                     "[system/proxy/https]\nhost='127.0.0.1'\nport=" +
                     port + "\n");
  ScopedEnv backend("GSETTINGS_BACKEND", "keyfile");
  ScopedEnv config("XDG_CONFIG_HOME", home.path() + "/.config");
  ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
  // What a terminal's environment says does not count where the desktop has
  // settings of its own.
  ScopedEnv http_proxy("http_proxy", nowhere.base_url("http"));
  ScopedEnv https_proxy("https_proxy", nowhere.base_url("http"));
  Servers servers;
  http::Options options;
  options.find_proxy = desktop_proxy_finder(std::chrono::seconds(30), {});

  EXPECT_EQ(fetch_and_install(servers, options), std::nullopt);
  EXPECT_THAT(proxy.requests(),
              ElementsAre("CONNECT " + servers.authority_of_api(), "GET " + servers.font_url()));
  EXPECT_EQ(testing::read_file(home.font_dir() + "Proxied Serif_regular.ttf"),
            testing::font_file("by way of the proxy"));

  // An ignored host is reached straight.
  auto direct = http::get(servers.fonts->base_url() + "/regular.ttf", options);
  ASSERT_TRUE(direct) << direct.error().message();
  EXPECT_EQ(direct->status(), 200);
  EXPECT_EQ(proxy.requests().size(), 2u);
}

// A resolver of GIO's own, made by the name of its extension; nothing when
// this system has none of that name.
Ref<GProxyResolver> resolver_named(const char* name) {
  g_proxy_resolver_get_default();  // loads the modules that bring them
  GIOExtensionPoint* point = g_io_extension_point_lookup(G_PROXY_RESOLVER_EXTENSION_POINT_NAME);
  GIOExtension* extension = g_io_extension_point_get_extension_by_name(point, name);
  if (!extension) return {};
  return take_ref(G_PROXY_RESOLVER(g_object_new(g_io_extension_get_type(extension), nullptr)));
}

// A finder of GNOME's resolver, made after the settings, that holds the
// resolver's one reference: what the resolver leaves to the finder's main
// context as it goes is done there, as with the desktop's own resolver,
// which lives as long as the program.
http::ProxyFinder gnome_finder(std::chrono::milliseconds limit = std::chrono::seconds(30),
                               LookupFailed told = {}) {
  Ref<GProxyResolver> gnome = resolver_named("gnome");
  if (!gnome) {
    ADD_FAILURE() << "glib-networking brings GNOME's resolver";
    return {};
  }
  return proxy_finder(gnome.get(), limit, std::move(told));
}

TEST(DesktopProxy, OutsideADesktopWithSettingsTheEnvironmentsProxiesAreTaken) {
  Ref<GProxyResolver> libproxy = resolver_named("libproxy");
  if (!libproxy) GTEST_SKIP() << "no libproxy resolver in this glib-networking";
  testing::TempHome home;
  ForwardProxy proxy;
  ScopedEnv http_proxy("http_proxy", proxy.url());
  ScopedEnv https_proxy("https_proxy", proxy.url());
  ScopedEnv no_proxy("no_proxy", "127.0.0.1");
  Servers servers;
  http::Options options;
  options.find_proxy = proxy_finder(libproxy.get());

  EXPECT_EQ(fetch_and_install(servers, options), std::nullopt);
  EXPECT_THAT(proxy.requests(),
              ElementsAre("CONNECT " + servers.authority_of_api(), "GET " + servers.font_url()));
  auto direct = http::get(servers.fonts->base_url() + "/regular.ttf", options);
  ASSERT_TRUE(direct) << direct.error().message();
  EXPECT_EQ(proxy.requests().size(), 2u);
}

TEST(DesktopProxy, GivesTheResolversFirstAnswerInLibcurlsWords) {
  struct Case {
    const char* proxy;  // what the resolver names
    std::string given;
  };
  const Case cases[] = {
      {"http://127.0.0.1:3128", "http://127.0.0.1:3128"},
      {"https://proxy.example:443", "https://proxy.example:443"},
      // Names are looked up by the proxy, as GIO's own SOCKS client has it.
      {"socks://127.0.0.1:1080", "socks5h://127.0.0.1:1080"},
      {"socks5://127.0.0.1:1080", "socks5h://127.0.0.1:1080"},
      {"socks4a://127.0.0.1:1080", "socks4a://127.0.0.1:1080"},
  };
  const char* ignored[] = {"localhost", nullptr};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxy);
    http::ProxyFinder find = proxy_finder(
        take_ref(g_simple_proxy_resolver_new(c.proxy, const_cast<gchar**>(ignored))).get());
    ASSERT_TRUE(find);
    EXPECT_EQ(find("http://fonts.test:80/"), c.given);
    EXPECT_EQ(find("http://localhost:80/"), "") << "an ignored host";
  }
}

// Localhost, which libcurl would look up by itself without a word to any
// name server, shows whether the name or an address reached the proxy.
TEST(DesktopProxy, ASocksProxyIsGivenTheNameToLookUp) {
  ForwardProxy proxy;
  auto server = TestServer::http();
  server->serve("/font.ttf", "by way of SOCKS");
  http::Options options;
  options.find_proxy = proxy_finder(
      take_ref(g_simple_proxy_resolver_new(
                   ("socks://127.0.0.1:" + std::to_string(proxy.port())).c_str(), nullptr))
          .get());
  const std::string port = std::to_string(server->port());

  auto response = http::get("http://localhost:" + port + "/font.ttf", options);
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(response->status(), 200);
  EXPECT_THAT(proxy.requests(), ElementsAre("SOCKS5 localhost:" + port));
}

// GNOME's manual settings: an HTTP proxy with a user name and password,
// which GNOME keeps there alone, and an HTTPS proxy.
struct AuthenticatedSettings {
  AuthenticatedSettings(const testing::TempHome& home, int http_port, int https_port)
      : config("XDG_CONFIG_HOME", home.path() + "/.config") {
    write_settings(home.path() + "/.config",
                   "[system/proxy]\nmode='manual'\nignore-hosts=@as []\n"
                   "[system/proxy/http]\nhost='127.0.0.1'\nport=" +
                       std::to_string(http_port) +
                       "\nuse-authentication=true\nauthentication-user='bob'\n"
                       "authentication-password='s3cr@t pw'\n"
                       "[system/proxy/https]\nhost='127.0.0.1'\nport=" +
                       std::to_string(https_port) + "\n");
  }
  ScopedEnv backend{"GSETTINGS_BACKEND", "keyfile"};
  ScopedEnv config;
  ScopedEnv desktop{"XDG_CURRENT_DESKTOP", "GNOME"};
};

const ForwardProxy::Credentials GNOMES_CREDENTIALS{"bob", "s3cr@t pw"};

TEST(DesktopProxy, AnHttpsTunnelTakesGnomesCredentialsWhereItsProxyIsTheHttpOne) {
  testing::TempHome home;
  ForwardProxy proxy(GNOMES_CREDENTIALS);
  const AuthenticatedSettings settings(home, proxy.port(), proxy.port());
  Servers servers;
  http::Options options;
  options.find_proxy = gnome_finder();

  EXPECT_EQ(fetch_and_install(servers, options), std::nullopt);
  EXPECT_THAT(proxy.requests(),
              ElementsAre("CONNECT " + servers.authority_of_api(), "GET " + servers.font_url()));
}

// Another proxy has none of GNOME's credentials: its 407 says where they
// are set.
TEST(DesktopProxy, AnotherHttpsProxyThatAsksSaysWhereCredentialsAreSet) {
  testing::TempHome home;
  ForwardProxy http_proxy(GNOMES_CREDENTIALS);
  ForwardProxy https_proxy(GNOMES_CREDENTIALS);
  const AuthenticatedSettings settings(home, http_proxy.port(), https_proxy.port());
  Servers servers;
  http::Options options;
  options.find_proxy = gnome_finder();

  const std::optional<std::string> failed = fetch_and_install(servers, options);
  ASSERT_TRUE(failed);
  EXPECT_THAT(*failed, HasSubstr("the proxy " + https_proxy.url() +
                                 " asks for a user name and password: set them in GNOME's "
                                 "settings of the HTTP proxy"));
  EXPECT_THAT(*failed, Not(HasSubstr("s3cr")));
  EXPECT_THAT(https_proxy.requests(),
              ElementsAre("CONNECT " + servers.authority_of_api() + " (407)"));
}

// A resolver of the test's own whose every lookup fails, as GIO's do when
// the desktop's PAC runner cannot be asked.
void fail_lookup(GError** error) {
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "no PAC runner to ask");
}

void implement_failing_lookups(gpointer interface, gpointer) noexcept {
  auto* resolver = static_cast<GProxyResolverInterface*>(interface);
  resolver->is_supported = [](GProxyResolver*) noexcept -> gboolean { return TRUE; };
  resolver->lookup = [](GProxyResolver*, const gchar*, GCancellable*,
                        GError** error) noexcept -> gchar** {
    fail_lookup(error);
    return nullptr;
  };
  resolver->lookup_async = [](GProxyResolver* self, const gchar*, GCancellable*,
                              GAsyncReadyCallback callback, gpointer data) noexcept {
    GError* error = nullptr;
    fail_lookup(&error);
    g_task_report_error(self, callback, data, nullptr, error);
  };
  resolver->lookup_finish = [](GProxyResolver*, GAsyncResult* result,
                               GError** error) noexcept -> gchar** {
    return static_cast<gchar**>(g_task_propagate_pointer(G_TASK(result), error));
  };
}

GType failing_resolver_type() {
  static const GType type = [] {
    const GType made = g_type_register_static_simple(G_TYPE_OBJECT, "GlyphmarkFailingResolver",
                                                     sizeof(GObjectClass), nullptr, sizeof(GObject),
                                                     nullptr, GTypeFlags{});
    const GInterfaceInfo lookups{implement_failing_lookups, nullptr, nullptr};
    g_type_add_interface_static(made, G_TYPE_PROXY_RESOLVER, &lookups);
    return made;
  }();
  return type;
}

// A failed lookup leaves the choice to the environment, as a finder with no
// say does, rather than sending the request straight to the server.
TEST(DesktopProxy, AFailedLookupLeavesTheChoiceToTheEnvironment) {
  ForwardProxy proxy;
  ScopedEnv http_proxy("http_proxy", proxy.url());
  auto server = TestServer::http();
  server->serve("/font.ttf", "by way of http_proxy");
  auto failing = take_ref(G_PROXY_RESOLVER(g_object_new(failing_resolver_type(), nullptr)));
  http::Options options;
  options.find_proxy = proxy_finder(failing.get());
  ASSERT_TRUE(options.find_proxy);
  const std::string address = "http://fonts.test:" + std::to_string(server->port()) + "/font.ttf";

  auto response = http::get(address, options);
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(response->status(), 200);
  EXPECT_THAT(proxy.requests(), ElementsAre("GET " + address));
}

// GNOME's settings naming a PAC file at `pac_url`, for a resolver made
// after this.
struct PacSettings {
  PacSettings(const testing::TempHome& home, const std::string& pac_url)
      : config("XDG_CONFIG_HOME", home.path() + "/.config") {
    write_settings(home.path() + "/.config", "[system/proxy]\nmode='auto'\nautoconfig-url='" +
                                                 pac_url + "'\nignore-hosts=@as []\n");
  }
  ScopedEnv backend{"GSETTINGS_BACKEND", "keyfile"};
  ScopedEnv config;
  ScopedEnv desktop{"XDG_CURRENT_DESKTOP", "GNOME"};
};

// A PAC file that never comes: GIO's runner waits 25 s for it on every
// lookup. Each server of an action is asked once, the lookup is given up
// at the limit and said so, and the request goes as http_proxy says. The
// runner is one of the bus's own: libproxy 0.4 holds one lock while it
// fetches a PAC file, and every other lookup on the bus would wait for it.
TEST(DesktopProxy, ALookupThatNeverAnswersIsGivenUpOncePerServerOfAnInstall) {
  testing::PrivateBus bus(testing::PrivateBus::Services::TheSessions);
  ScopedEnv session_bus("DBUS_SESSION_BUS_ADDRESS", bus.address());
  testing::TempHome home;
  testing::SilentServer stalled("");
  const PacSettings settings(home, stalled.base_url() + "/proxy.pac");
  ForwardProxy proxy;
  ScopedEnv http_proxy("http_proxy", proxy.url());
  ScopedEnv https_proxy("https_proxy", proxy.url());
  Servers servers({"regular", "italic", "700", "700italic"});
  std::vector<std::string> told;
  http::Options options;
  options.find_proxy = gnome_finder(std::chrono::milliseconds(1500),
                                    [&](const Error& why) { told.push_back(long_form(why)); });

  EXPECT_EQ(fetch_and_install(servers, options), std::nullopt);
  const std::string after =
      " gave no answer within 1500 milliseconds; the request goes as "
      "http_proxy and https_proxy say";
  EXPECT_THAT(
      told, ElementsAre("the proxy lookup for https://" + servers.authority_of_api() + "/" + after,
                        "the proxy lookup for " + servers.fonts_origin() + after));
  EXPECT_EQ(proxy.requests().size(), 5u) << "the catalogue and four files by way of http_proxy";
}

TEST(DesktopProxy, GiosStandInHasNoSay) {
  Ref<GProxyResolver> stand_in = resolver_named("dummy");
  ASSERT_TRUE(stand_in);
  EXPECT_FALSE(proxy_finder(stand_in.get()));
}

}  // namespace
}  // namespace glyphmark
