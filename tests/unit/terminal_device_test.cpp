// The terminal device's last resort: std::terminate (an exception nothing
// caught, an allocation that failed) puts the terminal back before the
// program says why and aborts, on a real pseudo-terminal.

#include "terminal/terminal_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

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

}  // namespace
