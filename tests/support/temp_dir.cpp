/*
 * Gives tests a scratch directory that lasts as long as its TempDir, helpers to write and read
 * whole files, and a working directory that ScopedCwd puts back. Names passed to TempDir's methods
 * are joined to its path, and its write goes through write_file. Setting up throws on failure,
 * while both destructors drop their errors into an error_code.
 */
#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "nodewatch-test-XXXXXX").string();
  // mkdtemp fills in the X's in place, so tmpl then holds the real name.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // Rights are added to a directory before increment() steps into it, which needs them.
  std::error_code ec;
  // Tests may leave directories without permissions behind.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string TempDir::operator/(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void TempDir::write(std::string_view name, std::string_view contents) const {
  write_file(*this / name, contents);
}

void TempDir::remove(std::string_view name) const {
  std::error_code ec;
  fs::remove(*this / name, ec);
}

void TempDir::mkdir(std::string_view name) const { fs::create_directories(*this / name); }

void write_file(const std::string& path, std::string_view contents) {
  // Written under another name and renamed, so a reader never sees half a file.
  const std::string tmp = path + ".tmp-writing";
  {
    // The inner block closes the stream, flushing it, before the rename.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  }
  fs::rename(tmp, path);
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Text after the last newline is left out: "a\nb" gives only "a".
std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  const std::string text = read_file(path);
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

ScopedCwd::ScopedCwd(const std::string& dir) : previous_(fs::current_path().string()) {
  fs::current_path(dir);
}

ScopedCwd::~ScopedCwd() {
  std::error_code ec;
  fs::current_path(previous_, ec);
}
