/*
 * Runs the font directory helpers against real files under a temporary home: finding the
 * directory, creating it, naming a font's file in it, and telling which files and families are
 * there. The lookup tests mostly build a path with get_font_path, put a file, directory or link
 * there, and then ask font_exists, is_installed or FontDirListing, so naming and lookup are
 * checked together. HOME, the umask and the user id belong to the whole process, so the order in
 * which tests change them matters. When the tests run as root, checks about denied access move to
 * a child process that has given up root.
 */
#include "store/dirs.hpp"

#include <errno.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue.hpp"
#include "catalogue/fonts.hpp"
#include "environment.hpp"
#include "temp_home.hpp"

namespace glyphmark {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using testing::ScopedEnv;
using testing::TempHome;
using testing::write_file;

// The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type, so
// a result compares directly with a value such as 0700. If stat fails, the expectation records it
// and the zeroed struct makes the result 0. Links are followed.
mode_t mode_of(const std::string& path) {
  struct stat info = {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Follows symbolic links, so a link to a directory counts as one. A path with nothing at it gives
// false.
bool is_directory(const std::string& path) {
  return std::filesystem::is_directory(path);
}

// HOME with and without a final slash gives the same path, with one separator and a slash at the
// end. An empty HOME still counts as set: the result is the relative font path, not the home from
// the user database.
TEST(FontCache, IsTheHomeDirectoryJoinedWithTheFontPath) {
  const struct {
    const char* home;
    const char* expected;
  } cases[] = {
      {"/home/u", "/home/u/.local/share/fonts/"},
      {"/home/u/", "/home/u/.local/share/fonts/"},
      {"", ".local/share/fonts/"},
      {"/home/with space", "/home/with space/.local/share/fonts/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.home);
    ScopedEnv home("HOME", c.home);
    auto dir = font_cache();
    ASSERT_TRUE(dir.ok()) << dir.error().message();
    EXPECT_EQ(*dir, c.expected);
  }
}

TEST(FontCache, FallsBackToTheUserDatabaseWithoutHome) {
  TempHome home;  // restores HOME afterwards
  // Removed rather than set to "", because an empty HOME is accepted as it is and would not reach
  // the user database.
  unsetenv("HOME");
  const passwd* entry = getpwuid(geteuid());
  ASSERT_NE(entry, nullptr);
  auto dir = font_cache();
  ASSERT_TRUE(dir.ok()) << dir.error().message();
  EXPECT_EQ(*dir, join_path(entry->pw_dir, ".local/share/fonts/"));
}

// Switching users needs root, and is for good, so it happens in a child that
// reports through its exit status.
template <class Check>
void expect_as_user(uid_t uid, Check check) {
  auto run = [&] {
    // The group ids go first, since a process that has dropped root may no longer change them.
    // Setting the real, effective and saved ids together leaves no way back to root. The number in
    // uid serves as the group id too.
    if (setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) _exit(2);
    // _exit skips destructors and exit handlers, so the child does not run cleanup for objects
    // that the parent still uses.
    _exit(check() ? 0 : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

// Root is never denied, so as root the check runs as an ordinary user.
template <class Check>
void expect_without_privileges(Check check) {
  if (geteuid() != 0) {
    EXPECT_TRUE(check());
    return;
  }
  const passwd* nobody = getpwnam("nobody");
  // A fatal assertion returns from this helper only, not from the calling test, and it needs the
  // enclosing function to return void.
  ASSERT_NE(nobody, nullptr);
  expect_as_user(nobody->pw_uid, check);
}

TEST(FontCache, FailsWithoutHomeOrUserDatabaseEntry) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become a user the database does not know";
  // This is only where the search starts: ids the database knows are stepped over until one has no
  // entry.
  uid_t unknown = 54321;
  while (getpwuid(unknown)) ++unknown;
  unsetenv("HOME");
  expect_as_user(unknown, [] {
    auto dir = font_cache();
    return !dir.ok() && dir.error().message() == "home directory not found" && !dir.error().cause();
  });
}

TEST(RecursivelyCreate, MakesEveryMissingLevelWithTheUmaskApplied) {
  // The expected modes follow from 0777 & ~mask: 022 gives 0755, 077 gives 0700 and 0 gives 0777.
  for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    TempHome home;
    mode_t old_mask = umask(mask);
    auto made = recursively_create(home.font_dir());
    // Put back before the assertions, because a failing ASSERT leaves the test at once and the
    // changed mask would then apply to later tests.
    umask(old_mask);
    ASSERT_TRUE(made.ok()) << made.error().message();
    for (const char* level : {"/.local", "/.local/share", "/.local/share/fonts"}) {
      SCOPED_TRACE(level);
      EXPECT_TRUE(is_directory(home.path() + level));
      EXPECT_EQ(mode_of(home.path() + level), 0777 & ~mask);
    }
  }
}

// The directory has mode 0700 and holds a file, so a change of mode or a fresh directory in its
// place would show. The path is accepted with and without a final slash.
TEST(RecursivelyCreate, LeavesAnExistingDirectoryAsItIs) {
  TempHome home;
  std::string dir = home.path() + "/fonts";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  write_file(dir + "/kept.ttf", "data");
  ASSERT_TRUE(recursively_create(dir).ok());
  ASSERT_TRUE(recursively_create(dir + "/").ok());
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(testing::read_file(dir + "/kept.ttf"), "data");
}

// The new directory is asked for through the link but looked for under the target, which shows
// that the link was walked through and not replaced.
TEST(RecursivelyCreate, FollowsASymbolicLinkToADirectory) {
  TempHome home;
  std::string real = home.path() + "/real";
  ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
  ASSERT_EQ(symlink(real.c_str(), (home.path() + "/link").c_str()), 0);
  ASSERT_TRUE(recursively_create(home.path() + "/link/fonts/").ok());
  EXPECT_TRUE(is_directory(real + "/fonts"));
}

// A file at the end of the path gives EEXIST, with or without a final slash. A file further up
// gives ENOTDIR, because the system cannot walk through it. The error is the plain system one,
// with no added context and no cause, and the file keeps its content.
TEST(RecursivelyCreate, PassesUpTheSystemErrorWhenAFileIsInTheWay) {
  TempHome home;
  std::string file = home.path() + "/plain";
  write_file(file, "not a directory");
  const struct {
    std::string path;
    int expected_errno;
  } cases[] = {
      {file, EEXIST},
      {file + "/", EEXIST},
      {file + "/fonts", ENOTDIR},
      {file + "/deeper/fonts/", ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto made = recursively_create(c.path);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().errno_value(), c.expected_errno);
    EXPECT_EQ(made.error().message(), Error::from_errno(c.expected_errno).message());
    EXPECT_EQ(made.error().cause(), nullptr);
  }
  EXPECT_EQ(testing::read_file(file), "not a directory");
}

TEST(RecursivelyCreate, PassesUpPermissionDenied) {
  TempHome home;
  // Opens the home to other users, so that the refusal comes from the locked directory and not
  // from the home above it.
  ASSERT_EQ(chmod(home.path().c_str(), 0755), 0);
  std::string locked = home.path() + "/locked";
  // Mode 0555 allows listing and walking through but not adding entries, so creating "a" is the
  // step that fails with EACCES.
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  expect_without_privileges([&] {
    auto made = recursively_create(locked + "/a/b/");
    return !made.ok() && made.error().errno_value() == EACCES;
  });
}

// The name is family, "_", variant and then the address from its last dot: "acme.v2.otf" gives
// ".otf", and an address without a dot adds nothing. Spaces, quotes and case stay as they are.
// With all three parts empty, the "_" alone remains.
TEST(GetFontPath, ComposesFamilyVariantAndExtension) {
  const struct {
    const char* dir;
    const char* family;
    const char* variant;
    const char* address;
    const char* expected;
  } cases[] = {
      {"/f/", "Acme Sans", "italic", "https://h/s/acme.ttf", "/f/Acme Sans_italic.ttf"},
      {"/f", "Acme Sans", "italic", "https://h/s/acme.ttf", "/f/Acme Sans_italic.ttf"},
      {"/f/", "Acme", "700", "https://h/s/acme.v2.otf", "/f/Acme_700.otf"},
      {"/f/", "Acme", "regular", "https://localhost/acme", "/f/Acme_regular"},
      {"/f/", "Jim's Hand", "regular", "a.woff2", "/f/Jim's Hand_regular.woff2"},
      {"/f/", "UPPER lower", "100italic", ".ttf", "/f/UPPER lower_100italic.ttf"},
      {"/f/", "", "", "", "/f/_"},
      {".local/share/fonts/", "Acme", "regular", "x.ttf", ".local/share/fonts/Acme_regular.ttf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(get_font_path(c.dir, c.family, c.variant, c.address), c.expected);
  }
}

TEST(GetFontPath, KeepsEveryNameOneComponentOfTheFontDirectory) {
  const std::string dir = "/home/u/.local/share/fonts/";
  const struct {
    std::string_view family, variant, address, expected_name;
  } cases[] = {
      {"A/B", "regular", "x.ttf", "A_B_regular.ttf"},
      {"..", "..", "", ".._.."},
      {"../../..", "x", "", ".._.._.._x"},
      {"Acme", "/../../etc/passwd", "", "Acme__.._.._etc_passwd"},
      {"Acme", "regular", "http://h/a.b/file", "Acme_regular.b_file"},
      {"Acme", "regular", "http://h/a./", "Acme_regular._"},
      {"Ac\0me"sv, "regular", "x.ttf", "Ac_me_regular.ttf"},
      {"Acme", "regular", "x.t\0tf"sv, "Acme_regular.t_tf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.expected_name));
    std::string path = get_font_path(dir, c.family, c.variant, c.address);
    EXPECT_EQ(path, dir + std::string(c.expected_name));
    // Checks the directory apart from the text: a slash left in the name would make the parent
    // path longer than dir.
    EXPECT_EQ(std::filesystem::path(path).parent_path().string() + "/", dir);
  }
}

// Every byte in each of the three places a name is made from: only "/" and
// NUL are replaced, and only the address's last "." starts the extension.
TEST(GetFontPath, TakesEveryByteInEveryPartAsItStands) {
  auto in_name = [](char c) { return c == '/' || c == '\0' ? '_' : c; };
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    SCOPED_TRACE(b);
    const std::string part = std::string("a") + c + "z";
    const std::string shown = std::string("a") + in_name(c) + "z";
    EXPECT_EQ(get_font_path("/f/", part, "v", "h/x.ttf"), "/f/" + shown + "_v.ttf");
    EXPECT_EQ(get_font_path("/f/", "F", part, "h/x.ttf"), "/f/F_" + shown + ".ttf");
    // The address ends in ".ta", the byte and "z". If the byte is itself a dot, that one is the
    // last and the extension is just ".z". For any other byte it starts at ".t", so "/" gives
    // ".ta_z".
    const std::string extension = c == '.' ? ".z" : ".t" + shown;
    EXPECT_EQ(get_font_path("/f/", "F", "v", "h/x.t" + part), "/f/F_v" + extension);
  }
}

// A name that escaped the directory, or was cut short at a NUL, would find
// these decoys.
TEST(FontExists, NeverLooksOutsideTheFontDirectory) {
  // Two steps up from .local/share/fonts is .local, so "../../secret" with variant "x" would reach
  // secret_x if its slashes were kept. "Fam\0ily" passed on as a C string would end at "Fam",
  // which is also there.
  TempHome home;
  ASSERT_TRUE(recursively_create(home.font_dir()).ok());
  write_file(home.path() + "/.local/secret_x", "decoy");
  write_file(home.font_dir() + "Fam", "decoy");
  write_file(home.path() + "/.local/share/b_file", "decoy");
  EXPECT_FALSE(font_exists(home.font_dir(), "../../secret", "x", ""));
  EXPECT_FALSE(font_exists(home.font_dir(), "Fam\0ily"sv, "regular", "x.ttf"));
  EXPECT_FALSE(font_exists(home.font_dir(), "Acme", "regular", "http://h/../b/file"));
}

TEST(FontExists, AnswersByWhatIsAtThePath) {
  TempHome home;
  const std::string dir = home.font_dir();
  ASSERT_TRUE(recursively_create(dir).ok());
  auto path_of = [&](const char* family) { return get_font_path(dir, family, "regular", ".ttf"); };

  write_file(path_of("File"), "font");
  write_file(path_of("Removed"), "font");
  std::remove(path_of("Removed").c_str());
  ASSERT_EQ(mkdir(path_of("Directory").c_str(), 0755), 0);
  ASSERT_EQ(symlink(path_of("File").c_str(), path_of("Link").c_str()), 0);
  ASSERT_EQ(symlink((dir + "missing").c_str(), path_of("Dangling").c_str()), 0);
  // The link points at itself, so resolving it fails even though the link exists.
  ASSERT_EQ(symlink(path_of("Loop").c_str(), path_of("Loop").c_str()), 0);

  // What counts is whether the path resolves to something, not whether that is a font: a directory
  // is present, while a link is judged by its target. A lookup that fails, as with a name that is
  // too long, gives false and not an error.
  const struct {
    std::string family;
    bool present;
  } cases[] = {
      {"File", true},      {"Removed", false},
      {"Directory", true}, {"Link", true},
      {"Dangling", false}, {"Loop", false},
      {"Never", false},    {std::string(300, 'x'), false},  // longer than a name may be
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family.substr(0, 20));
    EXPECT_EQ(font_exists(dir, c.family, "regular", ".ttf"), c.present);
  }
  EXPECT_FALSE(font_exists(home.path() + "/nowhere/", "File", "regular", ".ttf"));
}

TEST(FontExists, CountsAnUnreadableDirectoryAsAbsent) {
  TempHome home;
  ASSERT_EQ(chmod(home.path().c_str(), 0755), 0);
  const std::string dir = home.path() + "/private/";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  write_file(get_font_path(dir, "File", "regular", ".ttf"), "font");
  expect_without_privileges([&] { return !font_exists(dir, "File", "regular", ".ttf"); });
}

// Each variant gets an address ending in ".ttf", so the files looked for match those the tests
// write with get_font_path and ".ttf". Family "Whole" with variant "700" is looked for as
// "Whole_700.ttf".
Font family_with(const std::string& family, const std::vector<std::string>& variants) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& variant : variants)
    files.emplace_back(variant, "http://h/" + variant + ".ttf");
  return testing::font_of(testing::catalogue_family(family, "serif", std::move(files)));
}

// One missing file is enough to make a family not installed, as "Half" shows with its 700. A
// family that lists no files has nothing missing and so counts as installed.
TEST(IsInstalled, NeedsEveryFileOfTheFamilyAndAgreesWithFontExists) {
  TempHome home;
  const std::string dir = home.font_dir();
  ASSERT_TRUE(recursively_create(dir).ok());
  auto path_of = [&](const char* family, const char* variant) {
    return get_font_path(dir, family, variant, ".ttf");
  };
  write_file(path_of("Whole", "regular"), "font");
  write_file(path_of("Whole", "700"), "font");
  write_file(path_of("Half", "regular"), "font");
  ASSERT_EQ(mkdir(path_of("Folder", "regular").c_str(), 0755), 0);
  ASSERT_EQ(symlink(path_of("Whole", "regular").c_str(), path_of("Linked", "regular").c_str()), 0);
  ASSERT_EQ(symlink((dir + "missing").c_str(), path_of("Dangling", "regular").c_str()), 0);

  const struct {
    Font font;
    bool installed;
  } cases[] = {
      {family_with("Whole", {"regular", "700"}), true},
      {family_with("Half", {"regular", "700"}), false},
      {family_with("Folder", {"regular"}), true},
      {family_with("Linked", {"regular"}), true},
      {family_with("Dangling", {"regular"}), false},
      {family_with("Never", {"regular"}), false},
      {family_with("whole", {"regular", "700"}), false},  // names are compared with case
      {family_with("No Files", {}), true},
  };
  // Made only after all the entries are in place, so the answers do not depend on when the listing
  // reads the directory.
  const FontDirListing listing(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.font.family);
    EXPECT_EQ(is_installed(c.font, dir), c.installed);
    EXPECT_EQ(listing.is_installed(c.font), c.installed);
    // Compares file by file as well, since two lookups could agree on the family and still differ
    // on which of its files is missing.
    for (const auto [variant, address] : c.font.files)
      EXPECT_EQ(listing.exists(c.font.family, variant, address),
                font_exists(dir, c.font.family, variant, address));
  }
}

TEST(IsInstalled, ADirectoryThatCannotBeListedIsStillAskedNameByName) {
  TempHome home;
  ASSERT_EQ(chmod(home.path().c_str(), 0755), 0);
  const Font font = family_with("Acme", {"regular"});
  // Mode 0711 lets other users look up a name they know but not list the names, so a failed
  // listing alone does not mean that a font is absent. Mode 0700 gives other users neither.
  const struct {
    const char* name;
    mode_t mode;
    bool installed;
  } cases[] = {
      {"searchable but not readable", 0711, true},
      {"neither", 0700, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The mode in decimal names the directory, 457 for 0711 and 448 for 0700, so the two rows do
    // not share one.
    const std::string dir = home.path() + "/" + std::to_string(c.mode) + "/";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    write_file(get_font_path(dir, "Acme", "regular", ".ttf"), "font");
    ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
    // The listing is constructed inside the check so that the directory is opened by the user the
    // check runs as. One built outside would be read with the rights of the test itself.
    expect_without_privileges(
        [&] { return FontDirListing(dir).is_installed(font) == c.installed; });
  }
}

TEST(IsInstalled, NothingIsInstalledWhereNoDirectoryIs) {
  TempHome home;
  write_file(home.path() + "/file", "not a directory");
  const Font font = family_with("Acme", {"regular"});
  for (const std::string& dir : {home.path() + "/nowhere/", home.path() + "/file/"}) {
    SCOPED_TRACE(dir);
    EXPECT_FALSE(is_installed(font, dir));
    EXPECT_FALSE(FontDirListing(dir).is_installed(font));
    // A family with no files counts as installed even here, because none of its files can be
    // missing.
    EXPECT_TRUE(FontDirListing(dir).is_installed(family_with("Empty", {})));
  }
}

// Two families of one name: the first decides, for the pass over the rows
// as for one row.
TEST(InstalledFamilies, AnswersForTheFirstFamilyOfEachNameAsFamilyInstalledDoes) {
  TempHome home;
  const std::string dir = home.font_dir();
  ASSERT_TRUE(recursively_create(dir).ok());
  write_file(get_font_path(dir, "Whole", "regular", ".ttf"), "font");
  write_file(get_font_path(dir, "Twin", "regular", ".ttf"), "font");
  // The second "Twin" also needs a 700 that is not on disk, so an answer taken from it, or from
  // both together, would be false where true is expected.
  FontsList catalogue;
  catalogue.items = {family_with("Whole", {"regular"}), family_with("Twin", {"regular"}),
                     family_with("Twin", {"regular", "700"}), family_with("Shadow", {"700"}),
                     family_with("Shadow", {"regular"})};

  const struct {
    const char* family;
    bool installed;
  } cases[] = {{"Whole", true}, {"Twin", true}, {"Shadow", false}, {"Absent", false}};
  const InstalledFamilies installed(catalogue, dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family);
    EXPECT_EQ(family_installed(catalogue, c.family, dir), c.installed);
    EXPECT_EQ(installed.contains(c.family), c.installed);
  }
}

// No family at all counts as 0 files. In the last step 700 is still missing between regular and
// 900, so a count of 2 shows that counting goes on past a gap.
TEST(FilesOnDisk, CountsTheFamilysFilesThatAreThere) {
  TempHome home;
  const std::string dir = home.font_dir();
  ASSERT_TRUE(recursively_create(dir).ok());
  write_file(get_font_path(dir, "Half", "regular", ".ttf"), "font");
  EXPECT_EQ(files_on_disk(nullptr, dir), 0u);
  const Font half = family_with("Half", {"regular", "700", "900"});
  EXPECT_EQ(files_on_disk(&half, dir), 1u);
  write_file(get_font_path(dir, "Half", "900", ".ttf"), "font");
  EXPECT_EQ(files_on_disk(&half, dir), 2u);
}

}  // namespace
}  // namespace glyphmark
