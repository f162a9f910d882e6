/*
 * Gives tests throwaway directories, whole-file reads and writes, and sorted directory listings.
 * Trouble making a directory or writing a file is recorded as a test failure and the test runs on,
 * while a failed read is reported by returning nothing.
 */
#include "temp_home.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

namespace glyphmark::testing {

std::string make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "glyphmark-XXXXXX").string();
  // mkdtemp replaces the X's inside `pattern` itself, so the same string then holds the new
  // directory's name.
  if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
  return pattern;
}

void remove_tree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// Plain reads: a stream would throw when a read fails midway, as reading the
// /proc files of a process that has just ended does.
std::optional<std::string> read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[65536];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  // Still negative only when a read failed, so a file cut short by an error gives nothing instead
  // of its first part.
  if (got < 0) return std::nullopt;
  return content;
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

// `path_` is declared before `home_`, so the directory exists by the time HOME points at it.
TempHome::TempHome() : path_(make_temp_dir()) {}

TempHome::~TempHome() {
  remove_tree(path_);
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code missing;
  for (const auto& entry : std::filesystem::directory_iterator(dir, missing))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace glyphmark::testing
