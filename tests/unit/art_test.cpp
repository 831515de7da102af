// Our background screen, assets/kelvaret.ans, read the way the monitor reads
// it and drawn through standard output's escape-sequence stream, must leave
// the places the monitor draws on in the state the monitor expects: the
// spinner and clock on a bar of the colours the file ends in, the labels and
// caller panels on clear light grey wide enough for long names, the key hint
// and the quit prompt on plain black, and nothing scrolled.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "screen/draw_screen.h"
#include "tests/support/screen_file.h"
#include "tests/unit/board.h"

namespace {

constexpr std::uint8_t light_grey = 7;

int background(Cell c) { return (c.attr >> 4) & 0x07; }
int foreground(Cell c) { return c.attr & 0x0F; }
bool blinks(Cell c) { return (c.attr & 0x80) != 0; }
bool is_box_drawing(std::uint8_t ch) { return ch >= 0xB3 && ch <= 0xDA; }  // CP437

// The art as the monitor shows it, and anything in it that would move the
// screen: a glyph in row 25 column 80 or a line feed in row 25 scrolls it.
struct DrawnArt {
  std::string file;
  TextScreen screen;
  std::uint8_t final_attr = 0;
  std::vector<std::string> faults;
};

const DrawnArt& drawn_art() {
  static const DrawnArt art = [] {
    DrawnArt a;
    a.file = read_file(ART_FILE);
    // Each byte text mode keeps, looked at before it is drawn.
    enum { ground, escape, csi } state = ground;
    const auto look = [&](std::uint8_t byte, const TextScreen& screen) {
      const int x = screen.cursor_x();
      const int y = screen.cursor_y();
      if (state == ground) {
        if (byte == 0x1B) {
          state = escape;
        } else if (byte == '\n' && y == screen_rows) {
          a.faults.push_back("a line feed in row 25");
        } else if (byte == 7) {
          a.faults.push_back("a bell");
        } else if (byte != '\n' && byte != 8 && x == screen_columns && y == screen_rows) {
          a.faults.push_back("a glyph in row 25 column 80");
        }
      } else if (state == escape) {
        state = byte == '[' ? csi : ground;
      } else if (!(byte >= '0' && byte <= '9') && byte != ';' && byte != '=' && byte != '?') {
        state = ground;
      }
    };
    DrawnScreenFile drawn = draw_screen_file(a.file, look);
    a.screen = drawn.screen;
    a.final_attr = drawn.stdout_attribute;
    return a;
  }();
  return art;
}

Cell at(int x, int y) { return drawn_art().screen.cell(x, y); }

std::string row_text(int y) {
  std::string s;
  for (int x = 1; x <= screen_columns; ++x) s += static_cast<char>(at(x, y).ch);
  return s;
}

std::uint32_t le32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(s[at + i]);
  return v;
}
int le16(const std::string& s, std::size_t at) {
  return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1]) << 8;
}
std::string field(const std::string& s, std::size_t at, std::size_t len) {
  std::string f = s.substr(at, len);
  while (!f.empty() && (f.back() == ' ' || f.back() == '\0')) f.pop_back();
  return f;
}

TEST(Art, EndsInASauceRecordAfterByte26) {
  const std::string& file = drawn_art().file;
  const std::size_t eof = file.find('\x1a');
  ASSERT_NE(eof, std::string::npos);
  ASSERT_EQ(file.size(), eof + 1 + 128) << "the record follows byte 26, with no comment block";
  const std::string sauce = file.substr(eof + 1);
  EXPECT_EQ(sauce.substr(0, 7), "SAUCE00");
  EXPECT_FALSE(field(sauce, 7, 35).empty()) << "title";
  EXPECT_EQ(field(sauce, 42, 20), "nodewatch") << "author";
  EXPECT_EQ(le32(sauce, 90), eof) << "file size: the art before byte 26";
  EXPECT_EQ(sauce[94], 1) << "data type: character";
  EXPECT_EQ(sauce[95], 1) << "file type: ANSI";
  EXPECT_EQ(le16(sauce, 96), 80) << "width";
  EXPECT_GE(le16(sauce, 98), 1) << "lines";
  EXPECT_LE(le16(sauce, 98), 25) << "lines";
  EXPECT_EQ(sauce[104], 0) << "comment lines";
  EXPECT_EQ(sauce[105] & 1, 0) << "no iCE colours: the blink bit blinks";
}

TEST(Art, NeverScrollsOrBeeps) {
  EXPECT_EQ(drawn_art().faults, std::vector<std::string>{});
  EXPECT_NE(row_text(1).find("nodewatch"), std::string::npos) << "the top row stays on top";
}

TEST(Art, SpinnerAndClockSitOnABarOfTheColoursTheFileEndsIn) {
  const Cell bar{' ', drawn_art().final_attr};
  EXPECT_FALSE(blinks(bar));
  EXPECT_NE(foreground(bar), background(bar)) << "the spinner and clock must show";
  EXPECT_EQ(at(spinner_at.x, spinner_at.y), bar) << "spinner";
  for (int x = clock_at.x; x < clock_at.x + clock_width; ++x)
    EXPECT_EQ(at(x, clock_at.y), bar) << "clock column " << x;
  const ScreenPos beside[] = {{spinner_at.x - 1, spinner_at.y},
                              {spinner_at.x + 1, spinner_at.y},
                              {clock_at.x - 1, clock_at.y},
                              {clock_at.x + clock_width, clock_at.y}};
  for (const ScreenPos b : beside)
    EXPECT_EQ(background(at(b.x, b.y)), background(bar)) << "beside them, column " << b.x;
}

TEST(Art, TitleInTheTopThreeRows) {
  std::string top;
  for (int y = 1; y <= 3; ++y) top += row_text(y);
  const std::size_t pos = top.find("nodewatch");
  ASSERT_NE(pos, std::string::npos);
  const Cell first = at(static_cast<int>(pos % 80) + 1, static_cast<int>(pos / 80) + 1);
  EXPECT_NE(foreground(first), background(first)) << "visible";
}

// How far right a node's light grey must reach, for 30-character names and
// locations: to its panel's edge, and on the right-hand side to the screen's,
// the frame's column with it.
int grey_to(const NodePlaces& p) {
  return p.panel_right + 1 == screen_columns ? screen_columns : p.panel_right;
}

TEST(Art, LabelsAndPanelsLieOnClearLightGrey) {
  for (int node = 1; node <= panel_nodes; ++node) {
    SCOPED_TRACE("node " + std::to_string(node));
    const NodePlaces& p = places_of(node);
    for (int x = p.label.x; x < p.label.x + label_width; ++x) {
      EXPECT_EQ(at(x, p.label.y).ch, ' ') << "label column " << x;
      EXPECT_EQ(background(at(x, p.label.y)), light_grey) << "label column " << x;
    }
    // Captions only between the security level and the minutes, in dark
    // grey or black.
    const ScreenPos level = field_at(node, security_level);
    const int captions_from = level.x + field_places[security_level].off_hook_blank;
    const int captions_to = field_at(node, minutes_left).x - 1;
    for (int y = p.panel.y + 1; y <= p.panel.y + 3; ++y) {
      for (int x = p.panel.x; x <= grey_to(p); ++x) {
        const Cell c = at(x, y);
        EXPECT_EQ(background(c), light_grey) << x << "," << y;
        EXPECT_FALSE(blinks(c)) << x << "," << y;
        const bool caption_slot = y == level.y && x >= captions_from && x <= captions_to;
        if (caption_slot && c.ch != ' ') {
          EXPECT_TRUE(foreground(c) == 8 || foreground(c) == 0) << "caption at " << x;
        } else if (x <= p.panel_right) {
          EXPECT_EQ(c.ch, ' ') << "a field writes at " << x << "," << y;
        }
      }
    }
  }
}

TEST(Art, EachNodeIsFramedAndNumbered) {
  for (int node = 1; node <= panel_nodes; ++node) {
    SCOPED_TRACE("node " + std::to_string(node));
    const NodePlaces& p = places_of(node);
    // A frame edge just left of the panel on its rows...
    const int frame = p.panel.x - 1;
    for (int y = p.label.y; y <= p.panel.y + 3; ++y) {
      EXPECT_TRUE(is_box_drawing(at(frame, y).ch)) << "box drawing at " << frame << "," << y;
    }
    // ...and the node's number above its label, within its own columns.
    std::string above;
    for (int x = frame; x <= grey_to(p); ++x) above += static_cast<char>(at(x, p.label.y - 2).ch);
    EXPECT_NE(above.find(std::to_string(node)), std::string::npos) << above;
  }
}

TEST(Art, KeyHintAndQuitPromptOnPlainBlack) {
  struct Case {
    const char* name;
    int left, top, right, bottom;
  };
  const Case cases[] = {
      {"the quit prompt's window", confirm_window.left, confirm_window.top, confirm_window.right,
       confirm_window.bottom},
      {"the key hint", key_hint_at.x, key_hint_at.y, key_hint_at.x + key_hint_width - 1,
       key_hint_at.y},
      {"the last callers' key hint", callers_hint_at.x, callers_hint_at.y,
       callers_hint_at.x + static_cast<int>(std::string_view(callers_hint_text).size()) - 1,
       callers_hint_at.y},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int y = c.top; y <= c.bottom; ++y) {
      for (int x = c.left; x <= c.right; ++x) {
        EXPECT_EQ(at(x, y).ch, ' ') << x << "," << y;
        EXPECT_EQ(at(x, y).attr & 0xF0, 0) << x << "," << y;
      }
    }
  }
}

// The monitor drawing over the art on a full board: four callers with
// 30-character names and long locations, then one node gone off-hook.
TEST(Art, LongCallersOnEveryNodeShowWhiteOnGrey) {
  TestBoard board;
  board.dir.write("kelvaret.ans", read_file(ART_FILE));
  draw_screen(board.console);
  const std::string first = "ALEXANDRA-JOSEPHINE";  // with the last name, 30 characters
  const std::string last = "VANDERBERG";
  const std::string place[] = {"SAN FRANCISCO, CALIFORNIA, US", "PORTLAND, OREGON, USA 97201",
                               "SPRINGFIELD, ILLINOIS, US 62", "BOSTON, MASSACHUSETTS 02110"};
  for (int node = 1; node <= panel_nodes; ++node) {
    board.set(node, 'b');
    board.door_file(node, door(first, last, place[node - 1], "32767", "-32768"));
  }
  board.pass();
  for (int node = 1; node <= panel_nodes; ++node) {
    SCOPED_TRACE("node " + std::to_string(node));
    const NodePlaces& p = places_of(node);
    const std::string& from = place[node - 1];
    ASSERT_EQ(board.field(node, first_name, 30), first + " " + last);
    ASSERT_EQ(board.field(node, security_level, 5), "32767");
    ASSERT_EQ(board.field(node, minutes_left, 8), " -32768 ");
    ASSERT_EQ(board.field(node, location, static_cast<int>(from.size())), from);
    struct Field {
      ScreenPos at;
      int len;
    };
    const ScreenPos name = field_at(node, first_name);
    const int gap = name.x + static_cast<int>(first.size());  // between the names, not written
    const Field fields[] = {{name, gap - name.x},
                            {{gap + 1, name.y}, static_cast<int>(last.size())},
                            {field_at(node, security_level), 5},
                            {field_at(node, minutes_left), 8},
                            {field_at(node, location), static_cast<int>(from.size())}};
    for (const Field& f : fields) {
      for (int x = f.at.x; x < f.at.x + f.len; ++x)
        EXPECT_EQ(board.attr(x, f.at.y), panel_attr) << x << "," << f.at.y;
    }
    // Right of the longest texts the frame still closes the card.
    for (int y = p.panel.y; y <= p.panel.y + 3; ++y) {
      const std::uint8_t ch = board.screen().cell(p.panel_right + 1, y).ch;
      EXPECT_TRUE(is_box_drawing(ch)) << "frame at " << p.panel_right + 1 << "," << y;
    }
  }

  board.set(4, '-');
  board.pass();
  EXPECT_EQ(board.label(4), off_hook_label.text);
  EXPECT_EQ(board.attr(places_of(4).label), attr_of(off_hook_label))
      << "blinking black on light grey";
  const ScreenPos name = field_at(4, first_name);
  for (int x = name.x; x < name.x + field_places[first_name].off_hook_blank; ++x)
    EXPECT_EQ(board.screen().cell(x, name.y).ch, ' ') << "blanked name";
}

}  // namespace
