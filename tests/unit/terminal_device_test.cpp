// The terminal device on a real pseudo-terminal: std::terminate (an
// exception nothing caught, an allocation that failed) puts the terminal
// back before the program says why and aborts; signals that ask for a
// repaint give one at the next present, however many came; and a terminal
// that takes nothing is given up on after the stall limit.

#include "terminal/terminal_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <exception>
#include <string>

namespace {

std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 100) > 0) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

TEST(TerminalDeviceDeathTest, TerminatePutsTheTerminalBackBeforeAborting) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  EXPECT_EXIT(
      {
        dup2(slave, STDERR_FILENO);  // where the reason goes, as for a user
        TerminalDevice device(slave, slave);
        TextScreen screen;
        screen.console_put('X');
        device.present(screen);
        std::terminate();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
  const std::string out = read_all(master);
  const std::size_t frame = out.find('X');
  ASSERT_NE(frame, std::string::npos) << "no frame";
  const std::size_t put_back = out.find("\x1b[0m\x1b[?7h\x1b[?25h", frame);
  ASSERT_NE(put_back, std::string::npos) << "colours, wrap and cursor not put back";
  EXPECT_NE(out.find("terminate called", put_back), std::string::npos)
      << "the reason came before the terminal was put back:\n"
      << out.substr(frame);
  ::close(master);
  ::close(slave);
}

// A pseudo-terminal of 80x25 for one device.
struct Pty {
  Pty() {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) master = slave = -1;
  }
  ~Pty() {
    ::close(master);
    ::close(slave);
  }
  void resize(int columns, int rows) const {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master, TIOCSWINSZ, &ws);
  }
  int master = -1;
  int slave = -1;
};

std::size_t count(const std::string& in, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1)) ++n;
  return n;
}

// Signals only ask: nothing is written until the next present, which
// repaints once however many came. A resize to another size repaints, one
// that leaves the size as it was repaints nothing; a resume repaints.
TEST(TerminalDevice, SignalStormsGiveOneRepaintAtTheNextPresent) {
  struct Case {
    const char* name;
    int signal;
    int columns;  // the terminal's width by then
    std::size_t repaints;
  };
  const Case cases[] = {
      {"SIGWINCH, the same size", SIGWINCH, 80, 0},
      {"SIGWINCH, another size", SIGWINCH, 100, 1},
      {"SIGCONT", SIGCONT, 80, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    ASSERT_GE(pty.master, 0);
    TerminalDevice device(pty.slave, pty.slave);
    TextScreen screen;
    screen.console_put('X');
    device.present(screen);
    ASSERT_NE(read_all(pty.master).find('X'), std::string::npos);
    device.present(screen);
    EXPECT_EQ(read_all(pty.master), "") << "a present without a change";

    pty.resize(c.columns, 25);
    for (int i = 0; i < 200; ++i) raise(c.signal);
    device.sleep_ms(20);
    EXPECT_EQ(read_all(pty.master), "") << "written before the present";
    device.present(screen);
    device.present(screen);
    const std::string out = read_all(pty.master);
    EXPECT_EQ(count(out, "\x1b[2J"), c.repaints) << out.size() << " bytes";
    if (c.repaints == 0) {
      EXPECT_EQ(out, "");
    }
    device.finish();
  }
}

// A terminal that takes nothing is given up on after the stall limit (30 s
// unless the device is told otherwise): the device fails with ETIMEDOUT,
// puts the keyboard's modes back, has the terminal's unsent output thrown
// away for the sequence that shows the cursor again, and says why on
// standard error.
TEST(TerminalDevice, ATerminalThatTakesNothingIsGivenUpOnAfterTheStallLimit) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  const int saved_stderr = dup(STDERR_FILENO);
  dup2(err[1], STDERR_FILENO);
  ::close(err[1]);

  constexpr int limit_ms = 1000;
  const auto started = std::chrono::steady_clock::now();
  {
    TerminalDevice device(pty.slave, pty.slave, {}, limit_ms);
    // Every cell another colour and a glyph of three bytes: a frame larger
    // than the pseudo-terminal holds, which nobody reads.
    TextScreen screen;
    for (int i = 0; i < 80 * 25 - 1; ++i) {
      screen.set_attribute(static_cast<std::uint8_t>(i % 2 ? i : (i * 7) ^ 0x80));
      screen.console_put(0xB0);
    }
    for (int n = 0; n < 100 && !device.failed(); ++n) {
      screen.set_cell(1, 1, Cell{static_cast<std::uint8_t>('a' + n % 26), 7});
      device.present(screen);
      device.sleep_ms(100);
    }
    EXPECT_TRUE(device.failed());
    device.finish();
  }
  const auto lasted = std::chrono::steady_clock::now() - started;
  dup2(saved_stderr, STDERR_FILENO);
  ::close(saved_stderr);
  const std::string said = read_all(err[0]);
  ::close(err[0]);

  // Not before the limit; and not at the default 30 s either, or it would
  // not have failed within the frames above.
  EXPECT_GE(lasted, std::chrono::milliseconds(limit_ms));
  EXPECT_EQ(said, "nodewatch: cannot write to the terminal: Connection timed out\n");
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  const std::string out = read_all(pty.master);
  EXPECT_TRUE(out.ends_with(std::string(Renderer::leave_sequence)) ||
              out.ends_with("\x1b[25H\r\r\n"))
      << "the sequence that puts the terminal back came last";
}

}  // namespace
