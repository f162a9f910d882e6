#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue.hpp"
#include "catalogue/fonts.hpp"
#include "environment.hpp"
#include "font_maker.hpp"
#include "servers.hpp"
#include "temp_home.hpp"

namespace glyphmark {
namespace {

using ::testing::AnyOf;
using testing::entries;
using testing::read_file;
using testing::TestServer;
using testing::write_file;

constexpr const char* FAMILY = "Acme Sans";
const std::string FACE = testing::font_file("face");

FontsList catalogue_of(std::string family, std::vector<std::pair<std::string, std::string>> files) {
  return testing::fonts_list_of(
      {testing::catalogue_family(std::move(family), "serif", std::move(files))});
}

// A font file whose table holds bytes of every value, NULs included, `size`
// bytes in all, a length that is no multiple of the copy buffer.
std::string binary_body(std::size_t size) {
  const std::size_t directory = testing::font_file("").size();
  std::string table;
  for (std::size_t i = directory; i < size; ++i)
    table += static_cast<char>((i * 7 + i / 251) % 256);
  return testing::font_file(table);
}

// The progress text cut into steps: each "Installing" line with
// the lines that follow it up to the next such line. The order of the steps
// is the catalogue map's, so they come back as a multiset; the order within
// a step is kept.
std::multiset<std::string> steps_of(const std::string& progress) {
  std::vector<std::string> steps;
  std::istringstream in(progress);
  for (std::string line; std::getline(in, line);) {
    const bool starts_step = line.starts_with("Installing '");
    if (starts_step || steps.empty())
      steps.push_back(line);
    else
      steps.back() += "\n" + line;
  }
  return {steps.begin(), steps.end()};
}

std::string installing(const std::string& path) {
  return "Installing '\"" + path + "\"'";
}

// The message of every error in the chain, outermost first.
std::vector<std::string> chain(const Error& error) {
  std::vector<std::string> messages;
  for (const Error* e = &error; e; e = e->cause()) messages.push_back(e->message());
  return messages;
}

class InstallTest : public ::testing::Test {
 protected:
  std::string font_path(const std::string& name) const { return home_.font_dir() + name; }

  testing::TempHome home_;
  std::unique_ptr<TestServer> server_ = TestServer::http();
};

TEST_F(InstallTest, InstallsEveryFileByteForByteOverHttps) {
  auto https = TestServer::https();
  const std::string regular = testing::font_file("small regular face");
  const std::string italic = binary_body(3 * 8192 + 123);
  https->serve("/regular.ttf", regular);
  https->serve("/italic.ttf", italic);
  const std::string bold = testing::woff2(testing::TRUETYPE_SIGNATURE, testing::truetype_tables());
  https->serve("/bold.woff2", bold);
  FontsList list = catalogue_of(FAMILY, {{"regular", https->base_url() + "/regular.ttf"},
                                         {"italic", https->base_url() + "/italic.ttf"},
                                         {"700", https->base_url() + "/bold.woff2"}});

  std::string progress = "earlier text\n";
  Result<void> result = list.download(progress, FAMILY, {https->ca_file()});

  ASSERT_TRUE(result.ok()) << long_form(result.error());
  EXPECT_EQ(read_file(font_path("Acme Sans_regular.ttf")), regular);
  EXPECT_EQ(read_file(font_path("Acme Sans_italic.ttf")), italic);
  EXPECT_EQ(read_file(font_path("Acme Sans_700.woff2")), bold);
  EXPECT_EQ(entries(home_.font_dir()),
            (std::vector<std::string>{"Acme Sans_700.woff2", "Acme Sans_italic.ttf",
                                      "Acme Sans_regular.ttf"}));
  EXPECT_EQ(steps_of(progress), (std::multiset<std::string>{
                                    "earlier text", installing(font_path("Acme Sans_700.woff2")),
                                    installing(font_path("Acme Sans_italic.ttf")),
                                    installing(font_path("Acme Sans_regular.ttf"))}));
  EXPECT_EQ(https->requests().size(), 3u);
}

TEST_F(InstallTest, EveryFormatACatalogueServesIsInstalled) {
  using testing::TRUETYPE_SIGNATURE;
  const std::vector<testing::FontTable> truetype = testing::truetype_tables();
  const std::vector<testing::FontTable> opentype = testing::opentype_tables();
  const struct {
    const char* variant;
    const char* extension;
    std::string body;
  } formats[] = {
      {"truetype", ".ttf", testing::sfnt(TRUETYPE_SIGNATURE, truetype)},
      {"opentype", ".otf", testing::sfnt("OTTO", opentype)},
      {"apple", ".ttf", testing::sfnt("true", truetype)},
      {"collection", ".ttc", testing::collection({truetype, truetype})},
      {"woff", ".woff", testing::woff(truetype)},
      {"woff2", ".woff2", testing::woff2(TRUETYPE_SIGNATURE, truetype)},
      {"woff2-cff", ".woff2", testing::woff2("OTTO", opentype)},
  };
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& format : formats) {
    const std::string path = std::string("/") + format.variant + format.extension;
    server_->serve(path, format.body);
    files.emplace_back(format.variant, server_->base_url() + path);
  }
  FontsList list = catalogue_of(FAMILY, files);
  std::string progress;

  Result<void> result = list.download(progress, FAMILY, {});

  ASSERT_TRUE(result.ok()) << long_form(result.error());
  for (const auto& format : formats) {
    SCOPED_TRACE(format.variant);
    EXPECT_EQ(read_file(font_path(std::string("Acme Sans_") + format.variant + format.extension)),
              format.body);
  }
}

// A proxy may give 203 for a whole answer it changed; any other success is
// not the file itself.
TEST_F(InstallTest, OnlyAnAnswerThatCarriesTheWholeFileIsStored) {
  const struct {
    int status;
    std::vector<std::string> errors;  // empty: stored
  } cases[] = {
      {200, {}},
      {203, {}},
      {201, {"failed to fetch font file", "server answered 201 Created"}},
      {206, {"failed to fetch font file", "server answered 206 Partial Content"}},
  };
  const std::string path = font_path("Acme Sans_regular.ttf");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const std::string address = "/" + std::to_string(c.status) + ".ttf";
    server_->serve(address, FACE, c.status);
    FontsList list = catalogue_of(FAMILY, {{"regular", server_->base_url() + address}});
    std::string progress;

    Result<void> result = list.download(progress, FAMILY, {});

    if (c.errors.empty()) {
      ASSERT_TRUE(result.ok()) << long_form(result.error());
      EXPECT_EQ(read_file(path), FACE);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(chain(result.error()), c.errors);
      EXPECT_EQ(read_file(path), std::nullopt);
    }
    unlink(path.c_str());
  }
}

TEST_F(InstallTest, ReinstallingReplacesTheWholeContent) {
  server_->serve("/regular.ttf", testing::font_file("new"));
  FontsList list = catalogue_of(FAMILY, {{"regular", server_->base_url() + "/regular.ttf"}});
  std::string progress;
  ASSERT_TRUE(list.download(progress, FAMILY, {}).ok());
  write_file(font_path("Acme Sans_regular.ttf"), binary_body(20000));

  ASSERT_TRUE(list.download(progress, FAMILY, {}).ok());

  EXPECT_EQ(read_file(font_path("Acme Sans_regular.ttf")), testing::font_file("new"));
  EXPECT_EQ(entries(home_.font_dir()), std::vector<std::string>{"Acme Sans_regular.ttf"});
}

// A body that stops short of the length its headers announced.
void serve_cut_off(TestServer& server, const std::string& path) {
  server.on_get(path, [](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(100000, "application/octet-stream",
                                  [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                    const std::string part = binary_body(10000);
                                    sink.write(part.data(), part.size());
                                    return false;
                                  });
  });
}

// The reason phrase the test server sends with a path's answer, which differs
// between versions of cpp-httplib.
std::string reason_phrase(const TestServer& server, const std::string& path) {
  httplib::Client client(server.base_url());
  auto answer = client.Get(path.c_str());
  return answer ? answer->reason : "";
}

TEST_F(InstallTest, FailedFetchLeavesNoNewFileAndTheOldOneIntact) {
  server_->serve("/missing.ttf", "<html>not here</html>", 404, "text/html");
  server_->serve("/broken.ttf", "<html>oops</html>", 500, "text/html");
  serve_cut_off(*server_, "/cut.ttf");
  server_->serve("/empty.ttf", "");
  server_->serve("/no-content.ttf", "", 204);
  server_->serve("/portal.ttf", "<html>sign in first</html>", 200, "text/html");
  server_->serve("/short.ttf", "tru");
  // Whole by their directories, yet no face in them that fontconfig reads.
  server_->serve("/one-empty-table.ttf",
                 testing::sfnt(testing::TRUETYPE_SIGNATURE, {{"head", ""}}));
  server_->serve("/one-empty-table-collection.ttf", testing::collection({{{"head", ""}}}));
  server_->serve("/woff2-header.ttf", testing::woff2_header());
  // A font's bytes, but the answer is a 3xx that names nowhere to go.
  server_->serve("/choices.ttf", FACE, 300);
  struct Case {
    std::string path;
    std::vector<std::string> errors;  // empty: the client's own read error
  };
  const std::string NO_FACE =
      "server answered 200 OK with a body that is not a whole font file "
      "(application/octet-stream): fontconfig finds no face in it";
  const Case cases[] = {
      {"/missing.ttf", {"failed to fetch font file", "server answered 404 Not Found"}},
      {"/broken.ttf", {"failed to fetch font file", "server answered 500 Internal Server Error"}},
      {"/cut.ttf", {}},
      {"/empty.ttf", {"failed to fetch font file", "server answered 200 OK with an empty body"}},
      {"/no-content.ttf", {"failed to fetch font file", "server answered 204 No Content"}},
      {"/portal.ttf",
       {"failed to fetch font file",
        "server answered 200 OK with a body that is not a font file (text/html)"}},
      {"/short.ttf",
       {"failed to fetch font file",
        "server answered 200 OK with a body that is not a font file (application/octet-stream)"}},
      {"/one-empty-table.ttf", {"failed to fetch font file", NO_FACE}},
      {"/one-empty-table-collection.ttf", {"failed to fetch font file", NO_FACE}},
      {"/woff2-header.ttf", {"failed to fetch font file", NO_FACE}},
      {"/choices.ttf",
       {"failed to fetch font file",
        "server answered 300 " + reason_phrase(*server_, "/choices.ttf")}},
  };
  const std::string final_path = font_path("Acme Sans_regular.ttf");
  for (const auto& c : cases) {
    for (bool had_file : {false, true}) {
      SCOPED_TRACE(c.path + (had_file ? " over an older file" : " into an empty directory"));
      std::filesystem::create_directories(home_.font_dir());
      if (had_file) write_file(final_path, "older good face");
      FontsList list = catalogue_of(FAMILY, {{"regular", server_->base_url() + c.path}});
      std::string progress;

      Result<void> result = list.download(progress, FAMILY, {});

      ASSERT_FALSE(result.ok());
      if (c.errors.empty()) {
        EXPECT_EQ(result.error().cause(), nullptr) << long_form(result.error());
      } else {
        EXPECT_EQ(chain(result.error()), c.errors);
      }
      EXPECT_EQ(progress, installing(final_path) + "\n");
      if (had_file) {
        EXPECT_EQ(read_file(final_path), "older good face");
        EXPECT_EQ(entries(home_.font_dir()), std::vector<std::string>{"Acme Sans_regular.ttf"});
      } else {
        EXPECT_EQ(entries(home_.font_dir()), std::vector<std::string>{});
      }
      unlink(final_path.c_str());
    }
  }
}

TEST_F(InstallTest, DirectoryInTheWayFailsAndLeavesNoTemporaryFile) {
  server_->serve("/regular.ttf", FACE);
  const std::string final_path = font_path("Acme Sans_regular.ttf");
  std::filesystem::create_directories(final_path);
  FontsList list = catalogue_of(FAMILY, {{"regular", server_->base_url() + "/regular.ttf"}});
  std::string progress;

  Result<void> result = list.download(progress, FAMILY, {});

  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().errno_value(), EISDIR) << result.error().message();
  EXPECT_TRUE(std::filesystem::is_directory(final_path));
  EXPECT_EQ(entries(home_.font_dir()), std::vector<std::string>{"Acme Sans_regular.ttf"});
}

TEST_F(InstallTest, NoNetworkFailsOnTheFirstFile) {
  testing::RefusedPort refused;
  FontsList list = catalogue_of(FAMILY, {{"regular", refused.base_url("http") + "/regular.ttf"},
                                         {"italic", refused.base_url("http") + "/italic.ttf"}});
  std::string progress;

  Result<void> result = list.download(progress, FAMILY, {});

  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "failed to fetch font file");
  ASSERT_NE(result.error().cause(), nullptr);
  EXPECT_NE(result.error().cause()->message(), "");
  EXPECT_THAT(progress, AnyOf(installing(font_path("Acme Sans_regular.ttf")) + "\n",
                              installing(font_path("Acme Sans_italic.ttf")) + "\n"));
  EXPECT_EQ(entries(home_.font_dir()), std::vector<std::string>{});
}

TEST_F(InstallTest, InstallSweepsOnlyItsOwnAbandonedTemporaryFiles) {
  const std::string long_family(240, 'L');
  server_->serve("/regular.ttf", FACE);
  const std::string address = server_->base_url() + "/regular.ttf";
  FontsList list = catalogue_of(FAMILY, {{"regular", address}});
  list.items.push_back(catalogue_of("Other", {{"700", address}}).items[0]);
  list.items.push_back(catalogue_of(long_family, {{"regular", address}}).items[0]);
  std::filesystem::create_directories(home_.font_dir());
  const std::vector<std::string> abandoned = {
      ".Acme Sans_regular.ttf.glyphmark-Ab12Cd",
      ".Other_700.ttf.glyphmark-ZZZZZZ",  // another family's
      "." + long_family.substr(0, 237) + ".glyphmark-q1w2e3",
  };
  const std::vector<std::string> not_ours = {
      ".Acme Sans_regular.ttf.backup",  // the user's own copy
      ".Acme Sans_regular.ttf.Ab12Cd",
      ".Acme Sans_regular.ttf.glyphmark-old",     // not the suffix of ours
      ".Acme Sans_regular.ttf.glyphmark-Ab12C-",  // nor this
      ".Acme Sans_regular.ttf.glyphmarkAb12Cd",
      ".Acme Sans_regular.ttf.glyphmarc-Ab12Cd",    // another mark of the same length
      ".Unknown_regular.ttf.glyphmark-Ab12Cd",      // no file of the catalogue
      ".Acme Sans_regular.woff2.glyphmark-Ab12Cd",  // nor this
      "_Acme Sans_regular.ttf.glyphmark-Ab12Cd",    // not hidden
      "Acme Sans_regular.ttf.glyphmark-Ab12Cd",
      ".hidden",
      ".Acme Sans_regular.ttf.glyphmark-Live12",  // its writer still runs
  };
  for (const auto& name : abandoned) write_file(font_path(name), "stale");
  for (const auto& name : not_ours) write_file(font_path(name), "theirs");
  std::filesystem::create_directory(font_path(".Acme Sans_regular.ttf.glyphmark-Dir123"));
  std::filesystem::create_symlink(font_path(".hidden"),
                                  font_path(".Acme Sans_regular.ttf.glyphmark-Lnk123"));
  const int live =
      open(font_path(".Acme Sans_regular.ttf.glyphmark-Live12").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(flock(live, LOCK_EX), 0);
  std::string progress;

  Result<void> result = list.download(progress, FAMILY, {});
  close(live);

  ASSERT_TRUE(result.ok()) << long_form(result.error());
  std::vector<std::string> expected = not_ours;
  expected.insert(expected.end(),
                  {"Acme Sans_regular.ttf", ".Acme Sans_regular.ttf.glyphmark-Dir123",
                   ".Acme Sans_regular.ttf.glyphmark-Lnk123"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(home_.font_dir()), expected);
  for (const auto& name : not_ours) EXPECT_EQ(read_file(font_path(name)), "theirs") << name;
}

// The working directory is `dir` for the life of the object, so that a path
// made relative by a missing home would show there.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) : old_dir_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(old_dir_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path old_dir_;
};

TEST_F(InstallTest, NoHomeDirectoryFailsBothWaysWithoutTouchingTheDisk) {
  if (!testing::WithoutHomeDirectory::possible()) {
    GTEST_SKIP() << "changing to a user without a home needs root";
  }
  server_->serve("/regular.ttf", FACE);
  FontsList list = catalogue_of(FAMILY, {{"regular", server_->base_url() + "/regular.ttf"}});
  // Open to the stranger, so that anything written relative to it would land.
  ASSERT_EQ(chmod(home_.path().c_str(), 0777), 0);
  std::string progress;
  std::optional<Result<void>> downloaded, removed;
  {
    InDirectory in_home(home_.path());
    testing::WithoutHomeDirectory homeless;
    ASSERT_TRUE(homeless.switched()) << std::strerror(errno);
    downloaded = list.download(progress, FAMILY, {});
    removed = list.remove(progress, FAMILY);
  }

  for (const Result<void>* result : {&*downloaded, &*removed}) {
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(chain(result->error()), (std::vector<std::string>{"error getting font directory",
                                                                "home directory not found"}));
  }
  EXPECT_EQ(progress, "");
  EXPECT_EQ(entries(home_.path()), std::vector<std::string>{});
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(InstallTest, FontDirectoryThatCannotBeMadeIsTheBareSystemError) {
  write_file(home_.path() + "/.local", "a file where a directory belongs");
  server_->serve("/regular.ttf", FACE);
  FontsList list = catalogue_of(FAMILY, {{"regular", server_->base_url() + "/regular.ttf"}});
  std::string progress;

  Result<void> result = list.download(progress, FAMILY, {});

  ASSERT_FALSE(result.ok());
  const Error& error = result.error();
  EXPECT_THAT(error.errno_value(), AnyOf(ENOTDIR, EEXIST)) << error.message();
  EXPECT_EQ(error.message(), std::strerror(error.errno_value()));
  EXPECT_EQ(error.cause(), nullptr);
  EXPECT_EQ(progress, "");
  EXPECT_EQ(read_file(home_.path() + "/.local"), "a file where a directory belongs");
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(InstallTest, FamilyNotInTheCatalogueFailsBothWaysWithoutProgress) {
  FontsList list = catalogue_of(FAMILY, {{"regular", server_->base_url() + "/regular.ttf"}});
  for (const char* name : {"Missing Family", "acme sans", ""}) {
    SCOPED_TRACE(name);
    std::string progress;
    Result<void> removed = list.remove(progress, name);
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(chain(removed.error()),
              std::vector<std::string>{"font family not found in font list"});
    EXPECT_FALSE(std::filesystem::exists(home_.font_dir())) << "remove creates nothing";

    Result<void> downloaded = list.download(progress, name, {});
    ASSERT_FALSE(downloaded.ok());
    EXPECT_EQ(chain(downloaded.error()),
              std::vector<std::string>{"font family not found in font list"});
    EXPECT_EQ(progress, "");
    EXPECT_TRUE(std::filesystem::is_directory(home_.font_dir())) << "download made the directory";
    std::filesystem::remove(home_.font_dir());
  }
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(InstallTest, FamilyWithoutFilesCreatesTheDirectoryAndTouchesNothing) {
  FontsList list = catalogue_of(FAMILY, {});
  std::string progress;
  ASSERT_TRUE(list.download(progress, FAMILY, {}).ok());
  EXPECT_EQ(entries(home_.font_dir()), std::vector<std::string>{});

  write_file(font_path("Other_regular.ttf"), "other");
  ASSERT_TRUE(list.download(progress, FAMILY, {}).ok());
  ASSERT_TRUE(list.remove(progress, FAMILY).ok());

  EXPECT_EQ(progress, "");
  EXPECT_EQ(entries(home_.font_dir()), std::vector<std::string>{"Other_regular.ttf"});
}

}  // namespace
}  // namespace glyphmark
