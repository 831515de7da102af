/*
 * Checks the console against a scripted device that supplies keys and time and records frames,
 * sleeps, beeps and messages. Drawing calls change only the console's own screen; delay(), getch()
 * and finish() pass it on to the device, where it becomes last_frame. The tests therefore read
 * screen for what was drawn and device for what was shown or waited for.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_device.h"

namespace {

// The order of the members matters: they are built from the top down, so the device exists before
// the console is given its address, and the console before its screen is referred to. Each test
// gets a fresh set, with nothing presented yet.
class ConsoleTest : public ::testing::Test {
 protected:
  ScriptedDevice device;
  Console console{&device};
  TextScreen& screen = console.screen();
};

TEST_F(ConsoleTest, CputtextDrawsEveryByteAsAGlyphButTheLineFeed) {
  console.gotoxy(10, 5);
  console.cputtext("A\x1b[2J\a\b\b%s\tZ\n", nullptr);
  const std::string shown = "A\x1b[2J\a\b\b%s\tZ";
  for (std::size_t i = 0; i < shown.size(); ++i)
    EXPECT_EQ(screen.cell(10 + static_cast<int>(i), 5).ch, static_cast<std::uint8_t>(shown[i]));
  // The line feed alone moves the cursor down, and it keeps the column: 12 glyphs from column 10
  // leave it at 22, not back at 1.
  EXPECT_EQ(screen.cursor_y(), 6);
  EXPECT_EQ(screen.cursor_x(), 10 + static_cast<int>(shown.size()));
  EXPECT_EQ(screen.take_beeps(), 0);
}

TEST_F(ConsoleTest, CoversRecordWhereTextWentAndRestoringSparesKeptCells) {
  ScreenCells background{};
  for (int x = 1; x <= screen_columns; ++x) background[cell_index(x, 9)] = Cell{'m', 0x1E};
  console.textbackground(7);
  console.textcolor(15);
  console.gotoxy(14, 9);
  TextCover old;
  console.cputtext("ALEXANDER", &old);
  ASSERT_EQ(old.count, 9);
  console.gotoxy(14, 9);
  TextCover now;
  console.cputtext("BOB", &now);
  // ALEXANDER covered columns 14 to 22 and BOB now covers 14 to 16, so only 17 to 22 return to the
  // background. Column 23 stays blank although the background has an 'm' there.
  console.restore_uncovered(old, {&now}, background);
  EXPECT_EQ(screen.cell(14, 9), (Cell{'B', 0x7F}));
  EXPECT_EQ(screen.cell(16, 9), (Cell{'B', 0x7F}));
  for (int x = 17; x <= 22; ++x) EXPECT_EQ(screen.cell(x, 9), (Cell{'m', 0x1E})) << x;
  EXPECT_EQ(screen.cell(23, 9), Cell{}) << "never covered, never touched";
}

TEST_F(ConsoleTest, CprintfFormatsAndDrawsControls) {
  console.gotoxy(1, 3);
  console.cprintf(" %i ", -5);
  EXPECT_EQ(screen.cell(2, 3).ch, '-');
  EXPECT_EQ(screen.cell(3, 3).ch, '5');
  // After " -5 " the cursor is at column 5, where the x goes; the carriage return then takes the y
  // back to column 1. cputtext would have drawn it as a glyph.
  console.cprintf("%s", "x\ry");
  EXPECT_EQ(screen.cell(1, 3).ch, 'y');
}

TEST_F(ConsoleTest, ThePresentComesBeforeEveryWait) {
  console.gotoxy(1, 1);
  console.cprintf("a");
  EXPECT_EQ(device.presents, 0);
  console.delay(500);
  EXPECT_EQ(device.presents, 1);
  EXPECT_EQ(device.slept_ms, 500);
  device.keys = {'x'};
  EXPECT_EQ(console.getch(), 'x');
  // Counted again although nothing was drawn since the delay.
  EXPECT_EQ(device.presents, 2);
  EXPECT_EQ(device.last_frame.cell(1, 1).ch, 'a');
  EXPECT_EQ(console.key_waiting(), 0) << "peeking neither waits nor presents";
  EXPECT_EQ(device.presents, 2);
}

TEST_F(ConsoleTest, NothingIsPresentedBeforeAnythingIsDrawn) {
  // A message goes straight to the device and does not count as drawing, so the wait for a key
  // shows no empty screen.
  console.print_message("hello\n");
  device.keys = {'k'};
  EXPECT_EQ(console.getch(), 'k');
  EXPECT_EQ(device.presents, 0);
  EXPECT_EQ(device.messages, "hello\n");
}

TEST_F(ConsoleTest, KeysWaitingAndRead) {
  device.keys = {'q', 0};
  EXPECT_NE(console.key_waiting(), 0);
  EXPECT_EQ(console.read_key(), 'q');
  // A key of value 0 is read like any other; that nothing waits afterwards shows it was taken.
  EXPECT_EQ(console.read_key(), 0);
  EXPECT_EQ(console.key_waiting(), 0);
  device.end_after_keys = true;
  EXPECT_NE(console.key_waiting(), 0) << "the end of input counts as a key";
  EXPECT_EQ(console.getch(), -1);
}

TEST_F(ConsoleTest, StandardOutputKeepsItsOwnColoursAtTheSharedCursor) {
  console.textcolor(15);
  console.textbackground(1);
  // Code 31 is red, which is 4 in a screen attribute, hence 0x04. cprintf keeps 15 on 1, 0x1F, and
  // goes on at column 6, where the other text stopped.
  console.stdout_printf("\x1b[0;31m");
  console.gotoxy(5, 5);
  console.stdout_putc('s');
  console.cprintf("c");
  EXPECT_EQ(screen.cell(5, 5), (Cell{'s', 0x04}));
  EXPECT_EQ(screen.cell(6, 5), (Cell{'c', 0x1F}));
  EXPECT_EQ(console.stdout_attribute(), 0x04);
}

TEST_F(ConsoleTest, TimeComesFromTheDevice) {
  device.set_time(2026, 12, 22, 9, 5, 30);
  const time_of_day t = console.gettime();
  EXPECT_EQ(t.hour, 9);
  EXPECT_EQ(t.minute, 5);
  EXPECT_EQ(console.clock_seconds() % 60, 30);
}

TEST_F(ConsoleTest, ALostTerminalEndsEveryWaitAndTheStatusIsOne) {
  console.gotoxy(1, 1);
  console.cprintf("a");
  // One wait while the terminal still works, so the counts below have a value to stay at.
  console.delay(500);
  ASSERT_EQ(device.presents, 1);
  device.failing = true;
  EXPECT_TRUE(console.terminal_lost());
  EXPECT_TRUE(console.key_waiting()) << "a key counts as waiting, so no loop goes on";
  EXPECT_EQ(console.getch(), -1);
  EXPECT_EQ(console.read_key(), 0);
  console.delay(500);
  console.print_message("gone\n");
  EXPECT_EQ(device.slept_ms, 500) << "nothing waits any more";
  EXPECT_EQ(device.presents, 1) << "nor is anything shown";
  EXPECT_EQ(device.messages, "");
  // The caller asks for 0; the loss alone makes it 1.
  EXPECT_EQ(console.finish(0), 1);
  EXPECT_EQ(device.finishes, 1) << "the terminal is still put back";
}

TEST_F(ConsoleTest, FinishShowsTheLastScreenAndKeepsTheStatus) {
  console.gotoxy(1, 1);
  console.cprintf("z");
  EXPECT_EQ(console.finish(0), 0);
  EXPECT_EQ(device.last_frame.cell(1, 1).ch, 'z');
  EXPECT_EQ(device.finishes, 1);
}

}  // namespace
