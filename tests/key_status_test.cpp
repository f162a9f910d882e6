// What scripts/run is told about the key: the program's own rules, so that
// a key in another group is no key and a key with a space after it is one.
#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/glib_glue.hpp"
#include "store/dirs.hpp"
#include "temp_home.hpp"

namespace glyphmark {
namespace {

constexpr const char* KEY = "AIzaSyA-valid_key-0123456789abcdefghijk";

// key_status's output in a home with this settings file (none: no file) and
// this GLYPHMARK_API_KEY (none: unset).
std::string key_status(const testing::TempHome& home, const std::optional<std::string>& settings,
                       const std::optional<std::string>& env_key) {
  const std::string dir = home.path() + "/.config/glyphmark";
  testing::remove_tree(home.path() + "/.config");
  if (settings) {
    EXPECT_TRUE(recursively_create(dir).ok());
    testing::write_file(dir + "/settings.ini", *settings);
  }
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "HOME", home.path().c_str(), TRUE);
  env = g_environ_unsetenv(env, "XDG_CONFIG_HOME");
  env = env_key ? g_environ_setenv(env, "GLYPHMARK_API_KEY", env_key->c_str(), TRUE)
                : g_environ_unsetenv(env, "GLYPHMARK_API_KEY");
  FreeablePtr<gchar*, g_strfreev> owned_env(env);
  const gchar* argv[] = {KEY_STATUS, nullptr};
  gchar* out = nullptr;
  gint wait_status = 0;
  GErrorHolder error;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_DEFAULT, nullptr,
                                nullptr, &out, nullptr, &wait_status, error);
  GCharPtr owned_out(out);
  EXPECT_TRUE(ran) << error->message;
  EXPECT_TRUE(g_spawn_check_wait_status(wait_status, nullptr));
  return out ? out : "";
}

TEST(KeyStatusTest, SaysWhatTheProgramWouldFind) {
  testing::TempHome home;
  const std::string key = KEY;
  const struct {
    const char* name;
    std::optional<std::string> settings;
    std::optional<std::string> env_key;
    const char* expected;
  } cases[] = {
      {"nothing anywhere", std::nullopt, std::nullopt, "none\n"},
      {"a key in the environment", std::nullopt, key, "usable\n"},
      {"a key in the file with a space after it", "[Google Fonts]\napi-key = " + key + " \n",
       std::nullopt, "usable\n"},
      {"a key in another group only", "[Other]\napi-key=" + key + "\n", std::nullopt, "none\n"},
      {"an empty file", "", std::nullopt, "none\n"},
      {"a malformed key in the file", "[Google Fonts]\napi-key=" + key.substr(2) + "\n",
       std::nullopt, "unusable\n"},
      {"a malformed key in the environment", std::nullopt, key + "x", "unusable\n"},
      {"a file that is no key file", "[Google Fonts\napi-key=" + key + "\n", std::nullopt,
       "unusable\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string said = key_status(home, c.settings, c.env_key);
    EXPECT_EQ(said, c.expected);
  }
}

}  // namespace
}  // namespace glyphmark
