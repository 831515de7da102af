#include "screen/draw_screen.h"

#include "config/text_file.h"
#include "screen/builtin_art.h"
#include "shell/console/console.h"

namespace {

// Screen files are tens of kilobytes; a runaway one is read no further.
constexpr std::size_t screen_read_limit = 8u << 20;

// The built-in copy read the way the file would be: carriage returns
// dropped, a byte 26 ending it.
void draw_builtin() {
  for (char ch : builtin_art()) {
    if (ch == '\r') continue;
    if (ch == 26) break;
    stdout_putc(static_cast<std::uint8_t>(ch));
  }
}

}  // namespace

void draw_screen() {
  OpenStatus status = OpenStatus::missing;
  TextFile file = TextFile::open("kelvaret.ans", screen_read_limit, &status);
  gotoxy(1, 1);
  if (status == OpenStatus::missing) {
    draw_builtin();
    return;
  }
  for (int to_draw = file.get(); to_draw >= 0; to_draw = file.get())
    stdout_putc(static_cast<std::uint8_t>(to_draw));
}
