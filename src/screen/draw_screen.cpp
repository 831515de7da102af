#include "screen/draw_screen.h"

#include "config/text_file.h"
#include "console/console.h"
#include "screen/builtin_art.h"

namespace {

// Screen files are tens of kilobytes; a runaway one is read no further.
constexpr std::size_t screen_read_limit = 8u << 20;

}  // namespace

void draw_screen(Console& console) {
  OpenStatus status = OpenStatus::missing;
  TextFile file = TextFile::open("kelvaret.ans", screen_read_limit, &status);
  // Without one, the built-in copy, read the way the file would be.
  if (status == OpenStatus::missing) file = TextFile::of_bytes(builtin_art());
  console.gotoxy(1, 1);
  for (int to_draw = file.get(); to_draw >= 0; to_draw = file.get())
    console.stdout_putc(static_cast<std::uint8_t>(to_draw));
}
