#include "console/console.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_device.h"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console_reset();
    console_use(device);
  }
  void TearDown() override { console_detach(); }
  ScriptedDevice device;
  TextScreen& screen = console_screen();
};

TEST_F(ConsoleTest, CputtextDrawsEveryByteAsAGlyphButTheLineFeed) {
  gotoxy(10, 5);
  cputtext("A\x1b[2J\a\b\b%s\tZ\n", nullptr);
  const std::string shown = "A\x1b[2J\a\b\b%s\tZ";
  for (std::size_t i = 0; i < shown.size(); ++i)
    EXPECT_EQ(screen.cell(10 + static_cast<int>(i), 5).ch, static_cast<std::uint8_t>(shown[i]));
  EXPECT_EQ(screen.cursor_y(), 6);
  EXPECT_EQ(screen.cursor_x(), 10 + static_cast<int>(shown.size()));
  EXPECT_EQ(screen.take_beeps(), 0);
}

TEST_F(ConsoleTest, CoversRecordWhereTextWentAndBlankingSparesKeptCells) {
  textbackground(7);
  textcolor(15);
  gotoxy(14, 9);
  TextCover old;
  cputtext("ALEXANDER", &old);
  ASSERT_EQ(old.count, 9);
  gotoxy(14, 9);
  TextCover now;
  cputtext("BOB", &now);
  blank_uncovered(old, {&now});
  EXPECT_EQ(screen.cell(14, 9).ch, 'B');
  for (int x = 17; x <= 22; ++x) EXPECT_EQ(screen.cell(x, 9), (Cell{' ', 0x7F}));
}

TEST_F(ConsoleTest, CprintfFormatsAndDrawsControls) {
  gotoxy(1, 3);
  cprintf(" %i ", -5);
  EXPECT_EQ(screen.cell(2, 3).ch, '-');
  EXPECT_EQ(screen.cell(3, 3).ch, '5');
  cprintf("%s", "x\ry");
  EXPECT_EQ(screen.cell(1, 3).ch, 'y');
}

TEST_F(ConsoleTest, ThePresentComesBeforeEveryWait) {
  gotoxy(1, 1);
  cprintf("a");
  EXPECT_EQ(device.presents, 0);
  delay(500);
  EXPECT_EQ(device.presents, 1);
  EXPECT_EQ(device.slept_ms, 500);
  device.keys = {'x'};
  EXPECT_EQ(getch(), 'x');
  EXPECT_EQ(device.presents, 2);
  EXPECT_EQ(device.last_frame.cell(1, 1).ch, 'a');
  EXPECT_EQ(bioskey(1), 0) << "peeking neither waits nor presents";
  EXPECT_EQ(device.presents, 2);
}

TEST_F(ConsoleTest, NothingIsPresentedBeforeAnythingIsDrawn) {
  print_message("hello\n");
  device.keys = {'k'};
  EXPECT_EQ(getch(), 'k');
  EXPECT_EQ(device.presents, 0);
  EXPECT_EQ(device.messages, "hello\n");
}

TEST_F(ConsoleTest, KeysWaitingAndRead) {
  device.keys = {'q', 0};
  EXPECT_NE(bioskey(1), 0);
  EXPECT_EQ(bioskey(0), 'q');
  EXPECT_EQ(bioskey(0), 0);
  EXPECT_EQ(bioskey(1), 0);
  device.end_after_keys = true;
  EXPECT_NE(bioskey(1), 0) << "the end of input counts as a key";
  EXPECT_EQ(getch(), -1);
}

TEST_F(ConsoleTest, StandardOutputKeepsItsOwnColoursAtTheSharedCursor) {
  textcolor(15);
  textbackground(1);
  stdout_printf("\x1b[0;31m");
  gotoxy(5, 5);
  stdout_putc('s');
  cprintf("c");
  EXPECT_EQ(screen.cell(5, 5), (Cell{'s', 0x04}));
  EXPECT_EQ(screen.cell(6, 5), (Cell{'c', 0x1F}));
  EXPECT_EQ(console_stdout_attribute(), 0x04);
}

TEST_F(ConsoleTest, TimeComesFromTheDevice) {
  device.set_time(2026, 12, 22, 9, 5, 30);
  const time_of_day t = gettime();
  EXPECT_EQ(t.hour, 9);
  EXPECT_EQ(t.minute, 5);
  EXPECT_EQ(clock_seconds() % 60, 30);
}

}  // namespace
