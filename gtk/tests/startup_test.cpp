// The whole program as a process, against a loopback catalogue: what it says
// and how it ends when start-up fails, and a window that opens and closes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalogue.hpp"
#include "catalogue_doc.hpp"
#include "curl_words.hpp"
#include "fake_fc_cache.hpp"
#include "forward_proxy.hpp"
#include "key_watch.hpp"
#include "program.hpp"
#include "servers.hpp"
#include "temp_home.hpp"
#include "x_display.hpp"

namespace glyphmark {
namespace {

using testing::EnvChanges;
using testing::Program;

constexpr const char* API_KEY = "AIzaSyTestKeyTestKeyTestKeyTestKey12345";

// A user id with no entry in the user database, so no home directory either.
constexpr uid_t HOMELESS_USER = 4242;

std::string catalogue_json(const std::string& file_address) {
  std::vector<testing::CatalogueFamily> families;
  for (const char* family : {"Abel", "Bitter", "Cabin Sketch"})
    families.push_back(testing::catalogue_family(family, "serif", {{"regular", file_address}}));
  return testing::small_catalogue_json(families);
}

// Runs one step of the AT-SPI user on the program; true when it was done.
testing::Ended as_user(const Program& program, const std::vector<std::string>& step,
                       const std::string& display) {
  std::vector<std::string> args{GLYPHMARK_SOURCE_DIR "/gtk/tests/support/atspi_user.py",
                                "Glyphmark", program.pid()};
  args.insert(args.end(), step.begin(), step.end());
  return Program("/usr/bin/python3", args, {{"DISPLAY", display}}).wait();
}

class StartupTest : public ::testing::Test {
 protected:
  // Three families whose one file each is at `file_address`.
  void serve_catalogue(const std::string& file_address = "http://127.0.0.1:9/font.ttf") {
    server_->serve("/webfonts/v1/webfonts", catalogue_json(file_address), 200, "application/json");
  }

  // The environment of a start that could succeed; each test takes away
  // what it is about.
  EnvChanges env() const {
    return {{"GLYPHMARK_API_URL", server_->base_url()},
            {"GLYPHMARK_API_KEY", std::string(API_KEY)},
            {"CURL_CA_BUNDLE", server_->ca_file()},
            {"HOME", home_.path()},
            {"DISPLAY", display_.name()},
            {"WAYLAND_DISPLAY", std::nullopt}};
  }

  // The program's viewable window, or 0 when the program ended first.
  testing::WindowId wait_for_window(const Program& program) {
    return display_.wait_for_window("Glyphmark", [&] { return program.running(); });
  }

  testing::TempHome home_;
  testing::OwnDisplay display_;
  std::unique_ptr<testing::TestServer> server_ = testing::TestServer::https();
};

TEST_F(StartupTest, WithoutADisplayItFailsBeforeAnyRequest) {
  EnvChanges without_display = env();
  without_display["DISPLAY"] = std::nullopt;
  testing::Ended ended = Program(GLYPHMARK_EXE, {}, without_display).wait();

  EXPECT_TRUE(ended.exited);
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.err, "failed to initialize GTK Application\n");
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(StartupTest, WithoutAHomeDirectoryItFailsBeforeAnyRequest) {
  ASSERT_EQ(getpwuid(HOMELESS_USER), nullptr) << "user " << HOMELESS_USER << " exists here";
  EnvChanges without_home = env();
  without_home["HOME"] = std::nullopt;
  testing::Ended ended = Program(GLYPHMARK_EXE, {}, without_home, HOMELESS_USER).wait();

  EXPECT_TRUE(ended.exited);
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.err, "home directory not found\n");
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(StartupTest, WithTheServerGoneItPrintsTheWholeCauseAndOpensNoWindow) {
  // Bound but not listening, so no other test's server can take the port.
  testing::RefusedPort gone;
  EnvChanges env_of_gone_server = env();
  env_of_gone_server["GLYPHMARK_API_URL"] = gone.base_url("https");
  testing::Ended ended = Program(GLYPHMARK_EXE, {}, env_of_gone_server).wait();

  EXPECT_TRUE(ended.exited);
  EXPECT_EQ(ended.status, 1);
  const std::string head =
      "failed to get font archive: failed to fetch fonts from server\n\nCaused by:\n    ";
  ASSERT_EQ(ended.err.substr(0, head.size()), head) << ended.err;
  const std::string cause = ended.err.substr(head.size());
  EXPECT_TRUE(testing::says_any(cause, testing::REFUSED_CONNECTION)) << cause;
  EXPECT_EQ(cause.find('\n'), cause.size() - 1) << "one line of cause: " << cause;
  EXPECT_EQ(display_.find_window("Glyphmark"), 0u);
}

// A proxy that is down, or whose address cannot be read, named with a user
// name and a password typed as people type them: libcurl and
// glib-networking quote an address they cannot read, whole or in pieces,
// and neither the user name nor any piece of the password may reach a line,
// from the environment or from GNOME's settings.
TEST_F(StartupTest, NoLineShowsAProxysUserNameOrPassword) {
  struct Case {
    const char* what;
    bool desktop;  // GNOME's settings; else http_proxy
    std::string scheme;
    std::string password;  // "s3cr" and "t-Pw" around one character or two
    std::string port;      // empty: a port that refuses the connection
    // libproxy 0.5 drops an address it cannot read and names no proxy, for
    // the preview too; glib-networking over 0.4 leaves it to libcurl.
    bool desktop_may_go_direct = false;
  };
  const Case cases[] = {
      {"an @", false, "http", "s3cr@t-Pw", ""},
      {"a space", false, "http", "s3cr t-Pw", ""},
      {"a /", false, "http", "s3cr/t-Pw", ""},
      {"a #", false, "http", "s3cr#t-Pw", ""},
      {"a ?", false, "http", "s3cr?t-Pw", ""},
      {"an @, SOCKS 5", false, "socks5", "s3cr@t-Pw", ""},
      {"a /, SOCKS 5 naming the host", false, "socks5h", "s3cr/t-Pw", ""},
      {"a / before a port out of range", false, "http", "s3cr/t-Pw", "99999", true},
      {"an @, GNOME's settings", true, "http", "s3cr@t-Pw", ""},
      {"a /, GNOME's settings", true, "http", "s3cr/t-Pw", ""},
      {"a # and a ?, GNOME's settings", true, "http", "s3cr#?t-Pw", ""},
  };
  testing::RefusedPort down;
  // Over plain HTTP, where GNOME's settings give the proxy its credentials.
  std::unique_ptr<testing::TestServer> plain = testing::TestServer::http();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EnvChanges proxied = env();
    proxied["GLYPHMARK_API_URL"] = plain->base_url();
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
      proxied[name] = std::nullopt;
    proxied["XDG_CURRENT_DESKTOP"] = std::nullopt;
    proxied["GSETTINGS_BACKEND"] = std::nullopt;
    const std::string port = c.port.empty() ? std::to_string(down.port()) : c.port;
    if (!c.desktop) {
      proxied["http_proxy"] = c.scheme + "://bob:" + c.password + "@127.0.0.1:" + port;
    } else {
      const std::string config = home_.path() + "/.config";
      std::filesystem::create_directories(config + "/glib-2.0/settings");
      testing::write_file(config + "/glib-2.0/settings/keyfile",
                          "[system/proxy]\nmode='manual'\nignore-hosts=@as []\n"
                          "[system/proxy/http]\nhost='127.0.0.1'\nport=" +
                              port +
                              "\nuse-authentication=true\nauthentication-user='bob'\n"
                              "authentication-password='" +
                              c.password + "'\n");
      proxied["XDG_CONFIG_HOME"] = config;
      proxied["GSETTINGS_BACKEND"] = "keyfile";
      proxied["XDG_CURRENT_DESKTOP"] = "GNOME";
    }
    const std::size_t requests_before = plain->requests().size();
    const testing::Ended ended = Program(GLYPHMARK_EXE, {}, proxied).wait();

    EXPECT_TRUE(ended.exited);
    EXPECT_EQ(ended.status, 1);
    for (const char* word : {"bob", "s3cr", "t-Pw"}) {
      EXPECT_EQ(ended.err.find(word), std::string::npos) << word << " in:\n" << ended.err;
      EXPECT_EQ(ended.out.find(word), std::string::npos) << word << " in:\n" << ended.out;
    }
    if (!c.desktop_may_go_direct) {
      EXPECT_EQ(plain->requests().size(), requests_before) << "a request went past the proxy";
    }
  }
}

// Such an address in the environment is taken as the person meant it, its
// last "@" ending the password: the catalogue and the preview's stylesheet,
// which WebKit's own processes fetch, go through the proxy (only it knows
// where fonts.test is), and no line of the program or of those processes
// shows the user name or password.
TEST_F(StartupTest, AProxyPasswordTypedUnescapedIsTakenAsMeant) {
  testing::ForwardProxy proxy;
  std::unique_ptr<testing::TestServer> plain = testing::TestServer::http();
  const std::string served_at = "http://fonts.test:" + std::to_string(plain->port());
  plain->serve("/webfonts/v1/webfonts", catalogue_json(served_at + "/abel.ttf"), 200,
               "application/json");
  for (const char* password : {"s3cr@t-Pw", "s3cr/t-Pw", "s3cr t-Pw", "s3cr#?t-Pw"}) {
    SCOPED_TRACE(password);
    EnvChanges proxied = env();
    proxied["GLYPHMARK_API_URL"] = served_at;
    proxied["GLYPHMARK_CSS_URL"] = served_at;
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
          "no_proxy", "NO_PROXY", "XDG_CURRENT_DESKTOP", "GSETTINGS_BACKEND"})
      proxied[name] = std::nullopt;
    proxied["http_proxy"] =
        "http://bob:" + std::string(password) + "@127.0.0.1:" + std::to_string(proxy.port());
    const std::size_t asked_before = proxy.requests().size();
    auto asked_for = [&](const std::string& start) {
      const std::vector<std::string> seen = proxy.requests();
      return std::any_of(seen.begin() + static_cast<std::ptrdiff_t>(asked_before), seen.end(),
                         [&](const std::string& request) {
                           return request.starts_with("GET " + served_at + start);
                         });
    };

    Program program(GLYPHMARK_EXE, {}, proxied);
    const testing::WindowId window = wait_for_window(program);
    ASSERT_NE(window, 0u) << program.wait().err;
    EXPECT_TRUE(asked_for("/webfonts/v1/webfonts?sort=trending"));
    EXPECT_TRUE(testing::run_until_polled([&] { return asked_for("/css?family="); }))
        << "the preview's stylesheet did not go through the proxy";
    display_.request_close(window);
    const testing::Ended ended = program.wait();
    EXPECT_EQ(ended.status, 0) << ended.err;
    for (const char* word : {"bob", "s3cr", "t-Pw"})
      EXPECT_EQ(ended.err.find(word), std::string::npos) << word << " in:\n" << ended.err;
  }
}

TEST_F(StartupTest, OpensItsWindowAndEndsWellWhenTheWindowIsClosed) {
  serve_catalogue();
  // GTK's own options included, arguments change nothing.
  Program program(GLYPHMARK_EXE, {"--display=:31999", "--help"}, env());
  const testing::WindowId window = wait_for_window(program);
  ASSERT_NE(window, 0u) << program.wait().err;
  ASSERT_EQ(server_->requests().size(), 1u);
  EXPECT_EQ(server_->requests()[0].rfind("/webfonts/v1/webfonts?sort=trending&key=", 0), 0u);

  // The font list as a screen reader sees it: every family, in order.
  testing::Ended listed = as_user(program, {"list"}, display_.name());
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "Abel\nBitter\nCabin Sketch\n") << listed.err;
  // The key watch sees the web view's helper processes (none may hold it).
  EXPECT_TRUE(testing::run_until_polled([&] { return program.descendants_seen() > 0; }));

  display_.request_close(window);
  testing::Ended ended = program.wait();
  EXPECT_TRUE(ended.exited) << ended.err;
  EXPECT_EQ(ended.status, 0) << ended.err;
}

TEST_F(StartupTest, ClosingTheWindowDuringAFontCacheRunEndsWithoutWaitingForIt) {
  testing::FakeFcCache fake;  // first on PATH for the program too
  // Held at the gate: the run is still going when the program ends.
  fake.close_gate();
  std::unique_ptr<testing::TestServer> files = testing::TestServer::http();
  files->serve("/abel.ttf", testing::font_file("glyphs of Abel"));
  serve_catalogue(files->base_url() + "/abel.ttf");

  Program program(GLYPHMARK_EXE, {}, env());
  const testing::WindowId window = wait_for_window(program);
  ASSERT_NE(window, 0u) << program.wait().err;
  testing::Ended selected = as_user(program, {"select", "0"}, display_.name());
  ASSERT_EQ(selected.status, 0) << selected.err;
  testing::Ended clicked = as_user(program, {"click", "Install"}, display_.name());
  ASSERT_EQ(clicked.status, 0) << clicked.err;
  ASSERT_TRUE(testing::run_until_polled([&] { return fake.starts() == 1; }))
      << (display_.request_close(window), program.wait().err);

  display_.request_close(window);
  EXPECT_EQ(program.wait_for_exit(), 0);
  EXPECT_EQ(fake.runs(), 0) << "the program waited for fc-cache";
  EXPECT_EQ(testing::read_file(home_.font_dir() + "Abel_regular.ttf"),
            testing::font_file("glyphs of Abel"));
}

TEST_F(StartupTest, NoChildInheritsTheKey) {
  // An fc-cache that leaves its environment behind, one variable a line.
  const std::string bin = testing::make_temp_dir();
  testing::write_file(bin + "/fc-cache", "#!/bin/sh\nenv > '" + bin + "/env.part' && mv '" + bin +
                                             "/env.part' '" + bin + "/env'\n");
  ASSERT_EQ(chmod((bin + "/fc-cache").c_str(), 0755), 0);
  std::unique_ptr<testing::TestServer> files = testing::TestServer::http();
  files->serve("/abel.ttf", testing::font_file("glyphs of Abel"));
  serve_catalogue(files->base_url() + "/abel.ttf");
  EnvChanges with_fc_cache = env();
  with_fc_cache["PATH"] = bin + ":" + getenv("PATH");

  Program program(GLYPHMARK_EXE, {}, with_fc_cache);
  const testing::WindowId window = wait_for_window(program);
  ASSERT_NE(window, 0u) << program.wait().err;
  const testing::Ended selected = as_user(program, {"select", "0"}, display_.name());
  ASSERT_EQ(selected.status, 0) << selected.err;
  const testing::Ended clicked = as_user(program, {"click", "Install"}, display_.name());
  ASSERT_EQ(clicked.status, 0) << clicked.err;
  std::optional<std::string> fc_cache_env;
  EXPECT_TRUE(testing::run_until_polled(
      [&] { return (fc_cache_env = testing::read_file(bin + "/env")).has_value(); }));
  EXPECT_NE(fc_cache_env.value_or("PATH=").find("PATH="), std::string::npos)
      << "a full environment";
  EXPECT_EQ(fc_cache_env.value_or("").find("GLYPHMARK_API_KEY"), std::string::npos);
  EXPECT_EQ(fc_cache_env.value_or("").find(API_KEY), std::string::npos);

  // The preview's helpers, started long before.
  std::vector<std::string> names;
  for (const pid_t pid : testing::descendants_of(std::stoi(program.pid()))) {
    const std::string name = testing::command_of(pid);
    names.push_back(name);
    SCOPED_TRACE(name + " " + std::to_string(pid));
    const std::string environment = testing::environment_of(pid).value_or("");
    EXPECT_EQ(environment.find("GLYPHMARK_API_KEY"), std::string::npos);
    EXPECT_EQ(environment.find(API_KEY), std::string::npos);
  }
  EXPECT_THAT(names, ::testing::Contains(::testing::StartsWith("WebKit")));

  display_.request_close(window);
  EXPECT_EQ(program.wait_for_exit(), 0);
  testing::remove_tree(bin);
}

}  // namespace
}  // namespace glyphmark
