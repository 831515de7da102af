/*
 * Opens regular files without waiting and reads them a byte at a time as DOS text: carriage
 * returns are dropped unless kept, and byte 26 ends the text. Both read_line forms draw on get(),
 * which takes bytes from the buffer refill() fills, or straight from the caller's memory after
 * of_bytes(). Each descriptor has one owner and passes on with a move.
 */
#include "config/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr int end_of_text = 26;

OpenStatus status_from_errno() {
  return errno == ENOENT || errno == ENOTDIR ? OpenStatus::missing : OpenStatus::unusable;
}

// Never blocks on a FIFO and never makes a terminal ours.
constexpr int open_flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

}  // namespace

OpenStatus probe_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return status_from_errno();
  if (!S_ISREG(st.st_mode)) return OpenStatus::unusable;
  const int fd = ::open(path.c_str(), open_flags);
  if (fd < 0) return status_from_errno();
  ::close(fd);
  return OpenStatus::opened;
}

TextFile::~TextFile() { close(); }

TextFile::TextFile(TextFile&& other) noexcept { *this = std::move(other); }

TextFile& TextFile::operator=(TextFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    memory_ = other.memory_;
    ended_ = other.ended_;
    keep_cr_ = other.keep_cr_;
    error_ = other.error_;
    left_ = other.left_;
    pos_ = other.pos_;
    len_ = other.len_;
    // Only unread bytes are copied, to the same offsets, so pos_ and len_ still fit. Text in
    // memory is borrowed, so its pointer is enough.
    if (!memory_) std::copy(other.buf_ + other.pos_, other.buf_ + other.len_, buf_ + other.pos_);
    other.fd_ = -1;
    other.memory_ = nullptr;
  }
  return *this;
}

void TextFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// The first stat keeps a FIFO or device from being opened at all; fstat then checks what was
// really opened, since the path may have changed in between.
TextFile TextFile::open(const std::string& path, std::size_t read_limit, OpenStatus* status) {
  TextFile file;
  OpenStatus result = OpenStatus::opened;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    result = status_from_errno();
  } else if (!S_ISREG(st.st_mode)) {
    result = OpenStatus::unusable;
  } else {
    const int fd = ::open(path.c_str(), open_flags);
    struct stat opened {};
    if (fd < 0) {
      result = status_from_errno();
    } else if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);  // swapped for something else in between
      result = OpenStatus::unusable;
    } else {
      file.fd_ = fd;
      file.left_ = read_limit;
    }
  }
  if (status) *status = result;
  return file;
}

TextFile TextFile::of_bytes(std::string_view bytes) {
  TextFile file;
  // The bytes are not copied and must outlive the object. A non-null memory_ also marks the
  // source, hence "" for a null view.
  file.memory_ = bytes.data() ? bytes.data() : "";
  file.len_ = bytes.size();
  return file;
}

bool TextFile::refill() {
  if (fd_ < 0 || ended_ || left_ == 0) return false;
  for (;;) {
    // Asking for no more than left_ keeps the total within the read limit across refills.
    const ssize_t n = ::read(fd_, buf_, std::min(sizeof buf_, left_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) error_ = errno;
      ended_ = true;
      return false;
    }
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    left_ -= len_;
    return true;
  }
}

int TextFile::get() {
  for (;;) {
    if (ended_) return -1;
    if (pos_ == len_ && !refill()) return -1;
    const unsigned char c = static_cast<unsigned char>((memory_ ? memory_ : buf_)[pos_++]);
    if (c == '\r' && !keep_cr_) continue;
    if (c == end_of_text) {
      ended_ = true;
      return -1;
    }
    return c;
  }
}

// Looks before it takes: a byte other than a line feed stays for the next get().
bool TextFile::take_line_feed() {
  for (;;) {
    if (ended_) return false;
    if (pos_ == len_ && !refill()) return false;
    const char c = (memory_ ? memory_ : buf_)[pos_];
    if (c == '\r' && !keep_cr_) {
      ++pos_;  // dropped in text mode, as get() drops it
      continue;
    }
    if (c != '\n') return false;
    ++pos_;
    return true;
  }
}

// One byte is kept for the terminator: with size 4, "abcdef" comes back as "abc", then "def".
bool TextFile::read_line(char* buf, std::size_t size) {
  if (size == 0) return false;
  std::size_t n = 0;
  while (n + 1 < size) {
    const int c = get();
    if (c < 0) break;
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (n == 0) return false;
  buf[n] = '\0';
  return true;
}

// Bytes past keep are read but dropped, so the next call starts on a new line.
bool TextFile::read_line(std::string& line, std::size_t keep) {
  line.clear();
  bool any = false;
  for (;;) {
    const int c = get();
    if (c < 0) break;
    any = true;
    if (line.size() < keep) line += static_cast<char>(c);
    if (c == '\n') break;
  }
  return any;
}
