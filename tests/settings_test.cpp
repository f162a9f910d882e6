#include "service/settings.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <chrono>
#include <functional>
#include <future>
#include <string>

#include "environment.hpp"
#include "store/dirs.hpp"
#include "temp_home.hpp"

namespace glyphmark {
namespace {

using testing::ScopedEnv;
using testing::TempHome;

const std::string KEY_A = "AIzaSyA-valid_key-0123456789abcdefghijk";
const std::string KEY_B = "AIzaSyB-other_key-0123456789abcdefghijk";

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"GLYPHMARK_API_KEY", "XDG_CONFIG_HOME", "GLYPHMARK_API_URL",
                             "GLYPHMARK_CSS_URL", "CURL_CA_BUNDLE"})
      unsetenv(name);
  }

  // Writes `content` as the settings file under `config` (the configuration
  // directory) and returns the file's path.
  std::string write_settings(const std::string& config, const std::string& content) {
    std::string dir = config + "/glyphmark";
    EXPECT_TRUE(recursively_create(dir).ok());
    testing::write_file(dir + "/settings.ini", content);
    return dir + "/settings.ini";
  }
  std::string write_key(const std::string& config, const std::string& key) {
    return write_settings(config, "[Google Fonts]\napi-key=" + key + "\n");
  }

  TempHome home_;
  const std::string default_config_ = home_.path() + "/.config";
};

std::string api_key_or_message() {
  Settings loaded = load_settings();
  return loaded.api_key ? *loaded.api_key : "error: " + long_form(loaded.api_key.error());
}

// The largest settings file read.
constexpr std::size_t FILE_LIMIT = 64 * 1024;

// A comment line that makes `content` after it `size` bytes in all.
std::string padded_to(std::size_t size, const std::string& content) {
  return "#" + std::string(size - content.size() - 2, '-') + "\n" + content;
}

TEST_F(SettingsTest, KeysAreExactly39LettersDigitsUnderscoresOrHyphens) {
  EXPECT_EQ(KEY_A.size(), 39u);
  const struct {
    std::string key;
    bool valid;
  } cases[] = {
      {KEY_A, true},
      {std::string(39, '_'), true},
      {std::string(39, '-'), true},
      {std::string(39, '7'), true},
      {KEY_A.substr(1), false},
      {KEY_A + "x", false},
      {"", false},
      {KEY_A.substr(0, 19) + " " + KEY_A.substr(20), false},
      {KEY_A.substr(0, 38) + "\xC3\xA9", false},  // 39 characters, 40 bytes
      {KEY_A.substr(0, 37) + "\xC3\xA9", false},  // 38 characters, 39 bytes
      {KEY_A.substr(0, 38) + ".", false},
      {KEY_A.substr(0, 38) + std::string(1, '\0'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(is_valid_api_key(c.key), c.valid);
  }
}

TEST_F(SettingsTest, EnvironmentWinsOverTheFile) {
  write_key(default_config_, KEY_B);
  ScopedEnv key("GLYPHMARK_API_KEY", KEY_A);
  EXPECT_EQ(api_key_or_message(), KEY_A);
}

TEST_F(SettingsTest, FileIsReadWhenTheEnvironmentHasNoKey) {
  write_settings(default_config_, "# mine\n[Other]\napi-key=nothing\n\n[Google Fonts]\napi-key=" +
                                      KEY_B + "\nunrelated=1\n");
  EXPECT_EQ(api_key_or_message(), KEY_B);
  ScopedEnv empty("GLYPHMARK_API_KEY", "");
  EXPECT_EQ(api_key_or_message(), KEY_B);
}

TEST_F(SettingsTest, ConfigurationDirectoryComesFromXdgConfigHome) {
  write_key(default_config_, KEY_A);
  std::string xdg = home_.path() + "/elsewhere";
  write_key(xdg, KEY_B);
  {
    ScopedEnv config("XDG_CONFIG_HOME", xdg);
    EXPECT_EQ(api_key_or_message(), KEY_B);
  }
  ScopedEnv empty("XDG_CONFIG_HOME", "");
  EXPECT_EQ(api_key_or_message(), KEY_A);
}

TEST_F(SettingsTest, MalformedKeysAreRefusedWithoutBeingRepeated) {
  const std::string keys[] = {
      KEY_A.substr(1),
      KEY_A + "Z",
      KEY_A.substr(0, 19) + " " + KEY_A.substr(20),
      KEY_A.substr(0, 38) + "\xC3\xA9",
  };
  const std::string rule = "is malformed: it must be 39 letters, digits, \"_\" or \"-\"";
  for (const std::string& bad : keys) {
    SCOPED_TRACE(bad);
    {
      ScopedEnv key("GLYPHMARK_API_KEY", bad);
      Settings loaded = load_settings();
      ASSERT_FALSE(loaded.api_key.ok());
      EXPECT_EQ(long_form(loaded.api_key.error()), "the API key in GLYPHMARK_API_KEY " + rule);
    }
    std::string file = write_key(default_config_, bad);
    Settings loaded = load_settings();
    ASSERT_FALSE(loaded.api_key.ok());
    EXPECT_EQ(long_form(loaded.api_key.error()), "the API key in " + file + " " + rule);
  }
}

// What an editor or a paste leaves around a good key is not part of it; a
// key that is wrong in any other way is still refused, and never shown.
TEST_F(SettingsTest, KeysThatAreAlmostRightAreReadAndOthersRefused) {
  const std::string rule = " is malformed: it must be 39 letters, digits, \"_\" or \"-\"";
  const std::string file = default_config_ + "/glyphmark/settings.ini";
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    const char* name;
    std::string content;
    std::string expected;
  } cases[] = {
      {"spaces around the equals sign and a trailing space",
       "[Google Fonts]\napi-key = " + KEY_A + " \n", KEY_A},
      {"trailing tab", "[Google Fonts]\napi-key=" + KEY_A + "\t\n", KEY_A},
      {"byte-order mark", bom + "[Google Fonts]\napi-key=" + KEY_A + "\n", KEY_A},
      {"CRLF line ends", "# mine\r\n[Google Fonts]\r\napi-key=" + KEY_A + "\r\n", KEY_A},
      {"CRLF without a last line end", "[Google Fonts]\r\napi-key=" + KEY_A, KEY_A},
      {"byte-order mark, CRLF and a trailing space",
       bom + "[Google Fonts]\r\napi-key= " + KEY_A + " \r\n", KEY_A},
      {"a space inside",
       "[Google Fonts]\napi-key=" + KEY_A.substr(0, 19) + " " + KEY_A.substr(20) + "\n",
       "error: the API key in " + file + rule},
      {"quoted", "[Google Fonts]\napi-key=\"" + KEY_A + "\"\n",
       "error: the API key in " + file + rule},
      {"a lone CR inside",
       "[Google Fonts]\napi-key=" + KEY_A.substr(0, 19) + "\r" + KEY_A.substr(19) + "\n",
       "error: the API key in " + file + rule},
      {"one character short, then a space", "[Google Fonts]\napi-key=" + KEY_A.substr(1) + " \n",
       "error: the API key in " + file + rule},
      {"a byte-order mark before the key", "[Google Fonts]\napi-key=" + bom + KEY_A + "\n",
       "error: the API key in " + file + rule},
      {"as large as a settings file may be",
       padded_to(FILE_LIMIT, "[Google Fonts]\napi-key=" + KEY_A + "\n"), KEY_A},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_settings(default_config_, c.content);
    const std::string read = api_key_or_message();
    EXPECT_EQ(read, c.expected);
    if (c.expected != KEY_A) {
      EXPECT_EQ(read.find(KEY_A.substr(20)), std::string::npos);
    }
  }
}

TEST_F(SettingsTest, KeyInTheEnvironmentIsTrimmedToo) {
  const struct {
    std::string value;
    std::string expected;
  } cases[] = {
      {" " + KEY_A + "\n", KEY_A},
      {"\t" + KEY_A + " \r\n", KEY_A},
      {"   ",
       "error: the API key in GLYPHMARK_API_KEY is malformed: it must be 39 letters, "
       "digits, \"_\" or \"-\""},
      {KEY_A + " x",
       "error: the API key in GLYPHMARK_API_KEY is malformed: it must be 39 letters, "
       "digits, \"_\" or \"-\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ScopedEnv key("GLYPHMARK_API_KEY", c.value);
    EXPECT_EQ(api_key_or_message(), c.expected);
  }
}

TEST_F(SettingsTest, MissingKeySaysWhereItGoes) {
  const std::string file = default_config_ + "/glyphmark/settings.ini";
  const std::string expected =
      "error: no API key: set GLYPHMARK_API_KEY, or api-key in the [Google Fonts] group of " + file;
  const struct {
    const char* name;
    const char* content;  // nullptr: no file at all
  } cases[] = {
      {"no file", nullptr},
      {"empty file", ""},
      {"key in another group", "[Fonts]\napi-key=AIzaSyA-valid_key-0123456789abcdefghijk\n"},
      {"other keys only", "[Google Fonts]\nkey=AIzaSyA-valid_key-0123456789abcdefghijk\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.content) write_settings(default_config_, c.content);
    EXPECT_EQ(api_key_or_message(), expected);
  }
}

// GLib's own messages about a broken file quote the offending line, which
// here holds the key.
TEST_F(SettingsTest, UnusableFileGivesNoKeyAndIsNamedWithoutItsContent) {
  const std::string file = default_config_ + "/glyphmark/settings.ini";
  const std::string no_key =
      "error: no API key: set GLYPHMARK_API_KEY, or api-key in the [Google Fonts] group of " +
      file + "\n\nCaused by:\n    the settings file " + file;
  auto write = [&](std::string content) {
    return [this, content] { write_settings(default_config_, content); };
  };
  const struct {
    const char* name;
    std::function<void()> prepare;
    std::string expected;
  } cases[] = {
      {"not a key file", write("[Google Fonts]\napi-key " + KEY_A + "\n"),
       no_key + " is malformed"},
      {"a directory", [&] { ASSERT_TRUE(recursively_create(file).ok()); },
       no_key + " is a directory, not a regular file"},
      {"a device without end", [&] { ASSERT_EQ(symlink("/dev/zero", file.c_str()), 0); },
       no_key + " is a character device, not a regular file"},
      {"one byte over the limit",
       write(padded_to(FILE_LIMIT + 1, "[Google Fonts]\napi-key=" + KEY_A + "\n")),
       no_key + " is over 64 KiB, the limit for a settings file"},
      // A regular file that says it is empty and holds megabytes.
      {"larger than it says", [&] { ASSERT_EQ(symlink("/proc/kallsyms", file.c_str()), 0); },
       no_key + " is over 64 KiB, the limit for a settings file"},
      {"a byte-order mark inside the group name",
       write("[\xEF\xBB\xBFGoogle Fonts]\napi-key=" + KEY_A + "\n"),
       "error: no API key: set GLYPHMARK_API_KEY, or api-key in the [Google Fonts] group of " +
           file},
      {"cannot be opened", [&] { ASSERT_EQ(symlink(file.c_str(), file.c_str()), 0); },
       no_key + " could not be read: " + std::strerror(ELOOP)},
      // A regular file, opened, whose first read fails: nothing is mapped at
      // the address 0 of this process.
      {"cannot be read", [&] { ASSERT_EQ(symlink("/proc/self/mem", file.c_str()), 0); },
       no_key + " could not be read: " + std::strerror(EIO)},
      {"value not UTF-8", write("[Google Fonts]\napi-key=" + KEY_A.substr(0, 38) + "\xFF\n"),
       "error: the API key in " + file +
           " is malformed: it must be 39 letters, digits, \"_\" or \"-\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::remove_tree(default_config_);
    ASSERT_TRUE(recursively_create(default_config_ + "/glyphmark").ok());
    c.prepare();
    EXPECT_EQ(api_key_or_message(), c.expected);
  }
}

// Nothing writes to it: a reader that waited for a writer would wait for
// ever, and keep the window from ever appearing.
TEST_F(SettingsTest, AFifoIsRefusedWithoutWaitingForAWriter) {
  const std::string file = default_config_ + "/glyphmark/settings.ini";
  ASSERT_TRUE(recursively_create(default_config_ + "/glyphmark").ok());
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0) << std::strerror(errno);

  std::future<std::string> read = std::async(std::launch::async, api_key_or_message);

  const bool returned = read.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  if (!returned) {
    // A writer's open and close let the blocked reader see the end.
    const int writer = open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) close(writer);
  }
  ASSERT_TRUE(returned) << "reading the settings waited for a writer";
  EXPECT_EQ(read.get(),
            "error: no API key: set GLYPHMARK_API_KEY, or api-key in the [Google Fonts] group of " +
                file + "\n\nCaused by:\n    the settings file " + file +
                " is a FIFO, not a regular file");
}

TEST_F(SettingsTest, AddressesDefaultAndLoseTrailingSlashes) {
  const struct {
    const char* value;  // nullptr: unset
    const char* expected_api;
    const char* expected_css;
  } cases[] = {
      {nullptr, "https://www.googleapis.com", "http://fonts.googleapis.com"},
      {"", "https://www.googleapis.com", "http://fonts.googleapis.com"},
      {"https://127.0.0.1:8443", "https://127.0.0.1:8443", "https://127.0.0.1:8443"},
      {"http://[::1]:80/", "http://[::1]:80", "http://[::1]:80"},
      {"http://localhost//", "http://localhost", "http://localhost"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    if (c.value) {
      setenv("GLYPHMARK_API_URL", c.value, 1);
      setenv("GLYPHMARK_CSS_URL", c.value, 1);
    }
    Settings loaded = load_settings();
    EXPECT_EQ(loaded.api_url, c.expected_api);
    EXPECT_EQ(loaded.css_url, c.expected_css);
  }
}

TEST_F(SettingsTest, CaBundleIsTakenFromCurlCaBundle) {
  EXPECT_EQ(load_settings().ca_bundle, "");
  ScopedEnv empty("CURL_CA_BUNDLE", "");
  EXPECT_EQ(load_settings().ca_bundle, "");
  ScopedEnv bundle("CURL_CA_BUNDLE", "/tmp/ca.pem");
  EXPECT_EQ(load_settings().ca_bundle, "/tmp/ca.pem");
}

}  // namespace
}  // namespace glyphmark
