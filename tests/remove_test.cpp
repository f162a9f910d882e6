// Removing a family's files: what goes, what stays, and the progress lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "catalogue.hpp"
#include "catalogue/fonts.hpp"
#include "servers.hpp"
#include "temp_home.hpp"

namespace glyphmark {
namespace {

using testing::entries;
using testing::read_file;
using testing::write_file;

constexpr const char* FAMILY = "Acme Sans";

FontsList catalogue_of(std::string family, std::vector<std::pair<std::string, std::string>> files) {
  return testing::fonts_list_of(
      {testing::catalogue_family(std::move(family), "serif", std::move(files))});
}

class RemoveTest : public ::testing::Test {
 protected:
  std::string font_path(const std::string& name) const { return home_.font_dir() + name; }
  // The path as progress lines quote it.
  std::string quoted(const std::string& name) const { return "'\"" + font_path(name) + "\"'"; }

  testing::TempHome home_;
  // Serves nothing: removing fetches nothing.
  std::unique_ptr<testing::TestServer> server_ = testing::TestServer::http();
};

TEST_F(RemoveTest, DeletesWhatItCanAndReportsTheRest) {
  std::filesystem::create_directories(home_.font_dir());
  const std::string target = home_.path() + "/elsewhere.ttf";
  write_file(target, "kept");
  write_file(font_path("Acme Sans_regular.ttf"), "face");
  std::filesystem::create_directory(font_path("Acme Sans_700.ttf"));
  std::filesystem::create_symlink(target, font_path("Acme Sans_italic.ttf"));
  write_file(font_path("Other_regular.ttf"), "other");
  const std::string base = server_->base_url();
  FontsList list = catalogue_of(FAMILY, {{"regular", base + "/regular.ttf"},
                                         {"italic", base + "/italic.ttf"},
                                         {"700", base + "/700.ttf"},
                                         {"300", base + "/300.ttf"}});
  std::string progress = "earlier text\n";

  Result<void> result = list.remove(progress, FAMILY);

  ASSERT_TRUE(result.ok()) << long_form(result.error());
  std::string expected;
  for (const std::string& line : {
           std::string("earlier text"),
           "Removing " + quoted("Acme Sans_regular.ttf"),
           "Removing " + quoted("Acme Sans_italic.ttf"),
           "Removing " + quoted("Acme Sans_700.ttf"),
           "Unable to remove " + quoted("Acme Sans_700.ttf") + ": Is a directory",
           "Removing " + quoted("Acme Sans_300.ttf"),
           "Unable to remove " + quoted("Acme Sans_300.ttf") + ": No such file or directory",
       })
    expected += line + "\n";
  EXPECT_EQ(progress, expected);
  EXPECT_EQ(entries(home_.font_dir()),
            (std::vector<std::string>{"Acme Sans_700.ttf", "Other_regular.ttf"}));
  EXPECT_EQ(read_file(target), "kept");
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(RemoveTest, ProgressLinesQuoteThePath) {
  const std::string family = "Jane's \"Hand\"";
  FontsList list = catalogue_of(family, {{"regular", server_->base_url() + "/regular.ttf"}});
  std::string progress;
  ASSERT_TRUE(list.remove(progress, family).ok());
  const std::string quoted = "\"" + home_.font_dir() + "Jane\\'s \\\"Hand\\\"_regular.ttf\"";
  EXPECT_EQ(progress, "Removing '" + quoted + "'\nUnable to remove '" + quoted +
                          "': No such file or directory\n");
}

}  // namespace
}  // namespace glyphmark
