#pragma once
// A temporary directory that is removed with everything in it at the end of
// its scope, with helpers to write and remove files inside it.

#include <string>
#include <string_view>
#include <vector>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with name by '/'.
  std::string operator/(std::string_view name) const;

  void write(std::string_view name, std::string_view contents) const;
  void remove(std::string_view name) const;
  void mkdir(std::string_view name) const;

 private:
  std::string path_;
};

// Writes a whole file; aborts the test run when it cannot.
void write_file(const std::string& path, std::string_view contents);
std::string read_file(const std::string& path);
// The lines of a file that a line feed ends, without it: a last line still
// being written is not one yet. None for a file that is not there.
std::vector<std::string> lines_of(const std::string& path);

// Runs body with the current directory set to dir, then goes back.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::string previous_;
};
