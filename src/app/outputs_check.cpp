/*
 * Reports how the outputs are faring from the counts in the status file, without touching the
 * other outputs. outputs_check_section stops early, with a line saying why, when the file is not
 * there, holds no status document or carries no counts; otherwise it adds a row for each output
 * counted. Losses, and a file that is no status document, also go to the caller's warnings.
 */
#include "app/outputs_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "app/event_setup.h"
#include "console/printable.h"
#include "sessions/json_text.h"

namespace {

constexpr std::size_t document_limit = std::size_t{4} << 20;

std::string counted(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string row(const char* what, const std::string& text) {
  std::string out = std::string("  ") + what;
  // The label column is 16 wide with its indent: "written" is followed by 7 spaces, and a label
  // over 14 characters would be cut.
  out.resize(16, ' ');
  return out + text + "\n";
}

}  // namespace

std::string read_status_document(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, and O_NOCTTY keeps a
  // terminal from becoming our controlling one; the S_ISREG test below then passes over both.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  // A file that cannot be opened gives the same empty text as an empty one, so the caller cannot
  // tell them apart.
  if (fd < 0) return {};
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buffer[65536];
    // Tested before each read, so the text can pass the limit by just under one buffer.
    while (text.size() < document_limit) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return text;
}

std::string outputs_check_section(const CommandLine& line, std::vector<std::string>& warnings) {
  if (!line.status_file) return {};
  const std::string& path = *line.status_file;
  std::string out = "\noutputs, as the status file " + path_text(path) + " tells\n";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return out + "  not written yet\n";
  const std::optional<StatusOutputs> read = status_outputs_of(read_status_document(path));
  if (!read) {
    warnings.push_back("the status file " + path_text(path) + " holds no status document");
    return out + "  no status document\n";
  }
  out += row("written", path_text(read->generated) +
                            (read->running ? ", the monitor running" : ", the monitor stopped"));
  if (!read->outputs) return out + "  no counts of the outputs in it (an earlier version's)\n";
  const OutputsCounts& c = *read->outputs;
  if (c.events)
    out += row("events file", counted(c.events->dropped, "line", "lines") + " dropped, " +
                                  counted(c.events->failed, "write", "writes") + " failed");
  if (c.hook)
    out += row("--on-event", counted(c.hook->dropped, "event", "events") + " dropped, " +
                                 counted(c.hook->failed, "run", "runs") + " failed");
  if (c.log)
    out += row("caller log", counted(c.log->dropped, "session", "sessions") + " dropped, " +
                                 counted(c.log->failed, "write", "writes") + " failed");
  if (c.status_file)
    out += row("status file", counted(c.status_file->failed, "write", "writes") + " failed");
  out += row("our messages",
             counted(c.messages_dropped, "line", "lines") + " standard error could not take");
  for (const std::string& loss : losses_of(c))
    warnings.push_back(loss + " (the status file " + path_text(path) + ")");
  return out;
}
