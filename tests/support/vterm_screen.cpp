/*
 * Feeds program output to a libvterm emulator and reads back the cells, the cursor and the events
 * that result. Bytes go in through feed, and while libvterm parses them its callbacks count bells
 * and scrolled rows and track the cursor's visibility on the object. On the way out, cell turns a
 * libvterm cell into a character and DOS colours, and text, row_text, find and dump build on it in
 * turn, while painted fetches plain RGB. Positions are 1-based outside and 0-based in libvterm, so
 * the methods convert at that border.
 */
#include "tests/support/vterm_screen.h"

#include <vterm.h>

#include "console/cp437.h"
#include "console/vga_palette.h"

namespace {

// The VGA colour nearest to c, or -2 when none is near (each channel within
// 16).
int nearest_vga(Rgb c) {
  int best = -2, best_distance = 3 * 16 * 16;
  for (int i = 0; i < 16; ++i) {
    const Rgb v = vga_palette[i];
    const int dr = v.r - c.r, dg = v.g - c.g, db = v.b - c.b;
    const int d = dr * dr + dg * dg + db * db;
    // The limit per channel is needed besides the sum: a colour 20 off in red alone has distance
    // 400, below the starting 768, yet is refused because 400 exceeds 256. On a tie the lower
    // index stays.
    if (d < best_distance && dr * dr <= 256 && dg * dg <= 256 && db * db <= 256) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

int dos_colour_of(const VTermColor& c, bool foreground) {
  // The default test comes first, because libvterm marks a default colour with a flag on top of
  // its RGB or indexed type, and the later tests would match it too.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_RGB(&c)) return nearest_vga({c.rgb.red, c.rgb.green, c.rgb.blue});
  if (!VTERM_COLOR_IS_INDEXED(&c)) return -2;
  const int idx = c.indexed.idx;
  if (idx > 15) return nearest_vga(palette256_colour(idx));
  // The bright bit is kept apart from the swap of colour order: index 12 becomes dos_ansi_swap(4)
  // | 8.
  return dos_ansi_swap(idx & 7) | (idx & 8);
}

VTermScreenCallbacks callbacks_for() {
  VTermScreenCallbacks cb{};
  return cb;
}

}  // namespace

std::string utf8_of(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+2551, for example, comes out as E2 95 91.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

std::size_t utf8_length(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

VtermScreen::VtermScreen(int columns, int rows, bool cp437)
    : cols_(columns), rows_(rows), cp437_(cp437) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // The table is static because libvterm keeps the pointer to it instead of a copy. All screens
  // share it, and the user pointer tells them apart. The lambdas adapt libvterm's types to the
  // void pointers of the header, which does without vterm.h.
  static VTermScreenCallbacks cb = [] {
    VTermScreenCallbacks c = callbacks_for();
    c.bell = &VtermScreen::on_bell;
    c.sb_pushline = [](int cols, const VTermScreenCell* cells, void* user) {
      return VtermScreen::on_pushline(cols, cells, user);
    };
    c.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      return VtermScreen::on_termprop(prop, value, user);
    };
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &cb, this);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() { vterm_free(vt_); }

int VtermScreen::on_bell(void* user) {
  ++static_cast<VtermScreen*>(user)->bells_;
  return 1;
}

int VtermScreen::on_pushline(int, const void*, void* user) {
  ++static_cast<VtermScreen*>(user)->scrolled_;
  return 1;
}

int VtermScreen::on_termprop(int prop, const void* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE)
    static_cast<VtermScreen*>(user)->cursor_visible_ =
        static_cast<const VTermValue*>(value)->boolean != 0;
  return 1;
}

void VtermScreen::wipe() {
  // ESC 7 saves the cursor and its attributes and ESC 8 brings them back around the erase. The
  // literal is split because the digit would otherwise be read as part of the hex escape.
  feed(
      "\x1b"
      "7\x1b[2J\x1b"
      "8");
}

void VtermScreen::feed(std::string_view bytes) {
  if (cp437_) {
    std::string utf8;
    for (char b : bytes) {
      const auto byte = static_cast<unsigned char>(b);
      // Bytes below 0x80 pass unchanged, so escape sequences still work in a CP437 stream.
      if (byte < 0x80)
        utf8 += b;
      else
        utf8 += cp437_utf8(byte);
    }
    vterm_input_write(vt_, utf8.data(), utf8.size());
  } else {
    vterm_input_write(vt_, bytes.data(), bytes.size());
  }
  // Answers the program might expect from a terminal are not needed.
  char discard[256];
  while (vterm_output_read(vt_, discard, sizeof discard) > 0) {
  }
}

void VtermScreen::resize(int columns, int rows) {
  cols_ = columns;
  rows_ = rows;
  vterm_set_size(vt_, rows, columns);
}

SeenCell VtermScreen::cell(int x, int y) const {
  SeenCell seen;
  VTermScreenCell c{};
  VTermPos pos{y - 1, x - 1};
  // A position off the screen gives the default SeenCell, a space in colour 7 on 0.
  if (x < 1 || y < 1 || x > cols_ || y > rows_ || !vterm_screen_get_cell(screen_, pos, &c))
    return seen;
  seen.ch = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
  seen.fg = dos_colour_of(c.fg, true);
  seen.bg = dos_colour_of(c.bg, false);
  seen.blink = c.attrs.blink != 0;
  return seen;
}

std::pair<Rgb, Rgb> VtermScreen::painted(int x, int y) const {
  VTermScreenCell c{};
  if (x < 1 || y < 1 || x > cols_ || y > rows_ ||
      !vterm_screen_get_cell(screen_, VTermPos{y - 1, x - 1}, &c))
    return {};
  vterm_screen_convert_color_to_rgb(screen_, &c.fg);
  vterm_screen_convert_color_to_rgb(screen_, &c.bg);
  return {{c.fg.rgb.red, c.fg.rgb.green, c.fg.rgb.blue},
          {c.bg.rgb.red, c.bg.rgb.green, c.bg.rgb.blue}};
}

std::string VtermScreen::text(int x, int y, int len) const {
  std::string out;
  for (int i = 0; i < len; ++i) out += utf8_of(cell(x + i, y).ch);
  return out;
}

std::string VtermScreen::row_text(int y) const { return text(1, y, cols_); }

std::pair<int, int> VtermScreen::find(std::string_view utf8) const {
  for (int y = 1; y <= rows_; ++y) {
    const std::string row = row_text(y);
    // The match is a byte offset within one row, so text that wraps onto the next row is not
    // found. In a row starting "║ Hi", "Hi" is at byte 4 and the two characters before it make the
    // column 3.
    const std::size_t at = row.find(utf8);
    if (at == std::string::npos) continue;
    // Count the code points before the match to get its column.
    int col = 1;
    for (std::size_t i = 0; i < at; ++i)
      if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) ++col;
    return {col, y};
  }
  return {0, 0};
}

std::string VtermScreen::dump() const {
  std::string out;
  for (int y = 1; y <= rows_; ++y) out += row_text(y) + "\n";
  return out;
}

int VtermScreen::cursor_x() const {
  VTermPos p{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  return p.col + 1;
}

int VtermScreen::cursor_y() const {
  VTermPos p{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  return p.row + 1;
}
