#pragma once
// Files read the way the board's own tools read them: text mode, where
// carriage returns are dropped and a byte 26 ends the file. Opening never
// blocks and only a regular file opens; each file is closed when its
// TextFile goes away. Bytes already in memory (the built-in art) read the
// same way.

#include <cstddef>
#include <string>
#include <string_view>

enum class OpenStatus {
  opened,
  missing,   // no such file
  unusable,  // there, but not a regular file that can be read
};

// The cheapest test that path names a regular file that opens for reading.
OpenStatus probe_file(const std::string& path);

class TextFile {
 public:
  TextFile() = default;
  ~TextFile();
  TextFile(TextFile&& other) noexcept;
  TextFile& operator=(TextFile&& other) noexcept;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // read_limit bounds how many bytes of the file are ever read.
  static TextFile open(const std::string& path, std::size_t read_limit,
                       OpenStatus* status = nullptr);
  // Text mode over bytes in memory, which must outlive the TextFile.
  static TextFile of_bytes(std::string_view bytes);
  bool is_open() const { return fd_ >= 0 || memory_ != nullptr; }
  // The descriptor of a file opened, or -1: for a look at what it is
  // (fstat, fstatfs), not for reading past the TextFile.
  int descriptor() const { return fd_; }
  // From now on carriage returns are read as they are, to show what text
  // mode would hide.
  void keep_carriage_returns() { keep_cr_ = true; }

  // The next character, or -1 at the end (or after a read error).
  int get();
  // Takes the next character when it is a line feed: the end of a line that
  // filled a caller's buffer exactly.
  bool take_line_feed();
  // The errno of a read that failed, which ended the file early; 0 when
  // every read succeeded. A file read with an error is not the whole file.
  int read_error() const { return error_; }
  // Like fgets: at most size - 1 characters, stopping after a line feed,
  // which is kept, then a terminating zero. False, with buf untouched, when
  // the end came before any character.
  bool read_line(char* buf, std::size_t size);
  // A whole line, its line feed kept when there is one, of which at most the
  // first keep characters are held: the rest is read and dropped, so a
  // runaway line takes no more memory than that.
  bool read_line(std::string& line, std::size_t keep);

 private:
  bool refill();
  void close();

  int fd_ = -1;
  const char* memory_ = nullptr;  // the bytes read, when not a file's
  bool ended_ = false;
  bool keep_cr_ = false;
  int error_ = 0;
  std::size_t left_ = 0;  // bytes the read limit still allows
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  char buf_[4096];
};
