#pragma once
// An independent terminal emulator (libvterm) reading what the program sends,
// to see the screen as a user's terminal would show it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/vga_palette.h"

struct VTerm;
struct VTermScreen;

// Colours set as 16 ECMA-48 colours, as entries of the fixed 256-colour
// palette or in 24 bits all read back as the DOS colour they show.
struct SeenCell {
  char32_t ch = U' ';
  int fg = 7;  // DOS colour 0-15, -1 for the terminal's default, -2 for none
  int bg = 0;  // DOS colour 0-7, -1 for the terminal's default, -2 for none
  bool blink = false;
};

class VtermScreen {
 public:
  // cp437: a terminal of the PC's character set, which takes every byte of
  // 0x80-0xFF as its own glyph (as SyncTERM does); otherwise UTF-8.
  VtermScreen(int columns = 80, int rows = 25, bool cp437 = false);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void feed(std::string_view bytes);
  void resize(int columns, int rows);

  // Cells by 1-based column and row.
  SeenCell cell(int x, int y) const;
  // The colours a cell is painted in, as this emulator paints them from its
  // own palette: what a user would see, whatever form they were sent in.
  std::pair<Rgb, Rgb> painted(int x, int y) const;
  // The text of a row (UTF-8), or of columns x..x+len-1 of it.
  std::string row_text(int y) const;
  std::string text(int x, int y, int len) const;
  // Where the text first shows, or {0, 0}.
  std::pair<int, int> find(std::string_view utf8) const;
  bool contains(std::string_view utf8) const { return find(utf8).first != 0; }
  std::string dump() const;  // all rows, for failure messages

  int cursor_x() const;
  int cursor_y() const;
  // As the program last set it (the cursor-visible mode, DECTCEM).
  bool cursor_visible() const { return cursor_visible_; }
  // Blanks the emulator's screen as another program drawing over the
  // terminal would, keeping the cursor and colours: what shows afterwards is
  // only what the program sends again.
  void wipe();
  int bells() const { return bells_; }
  int scrolled() const { return scrolled_; }  // rows pushed off the top
  int columns() const { return cols_; }
  int rows() const { return rows_; }

 private:
  static int on_bell(void* user);
  static int on_pushline(int cols, const void* cells, void* user);
  static int on_termprop(int prop, const void* value, void* user);
  VTerm* vt_;
  VTermScreen* screen_;
  int cols_, rows_;
  bool cp437_ = false;
  int bells_ = 0;
  int scrolled_ = 0;
  bool cursor_visible_ = true;
};

// The UTF-8 form of one code point.
std::string utf8_of(char32_t cp);
// How many code points a UTF-8 text holds.
std::size_t utf8_length(std::string_view utf8);
