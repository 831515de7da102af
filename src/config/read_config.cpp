#include "config/read_config.h"

#include "config/file_lookup.h"
#include "config/text_file.h"
#include "console/console.h"

std::array<config_line, config_slots> config;
std::array<ready_name, config_slots> bbs_line_ready;
std::array<busy_name, config_slots> bbs_line_busy;
std::array<dorinfo_name, config_slots> bbs_line_user;

namespace {

// The longest path the system opens; of a longer line only this much is
// kept (the names built from it are too long to open all the same).
constexpr std::size_t config_line_limit = 4096;

}  // namespace

std::string_view directory_of(const config_line& line) {
  std::string_view d = line.paths;
  if (!d.empty() && d.back() == '\n') d.remove_suffix(1);
  return d;
}

void reset_config_tables() {
  for (auto& c : config) c.paths.clear();
  for (auto& r : bbs_line_ready) r.ready.clear();
  for (auto& b : bbs_line_busy) b.busy.clear();
  for (auto& u : bbs_line_user) u = dorinfo_name{};
  lookup_reset();
}

void read_config() {
  TextFile file = TextFile::open("sysop.cfg", config_read_limit);
  if (!file.is_open()) {
    print_message("\nCan't locate the sysop.cfg file...\n");
    print_message("Please make sure it is in this directory!\n");
    print_message("If you need more help, consult the docs.\n");
    print_message("Press any key to exit....\n");
    getch();
    end_program(1);
  }
  // One line is one directory however long it is; lines after the sixth are
  // not needed and not read.
  for (int slot = 0; slot < config_slots; ++slot)
    if (!file.read_line(config[slot].paths, config_line_limit)) break;

  const std::string semaphores(directory_of(config[0]));
  for (int i = 0; i < 4; ++i) {
    const std::string node = std::to_string(i + 1);
    bbs_line_ready[i].ready = semaphores + "raready." + node;
    bbs_line_busy[i].busy = semaphores + "rabusy." + node;
    lookup_watch(bbs_line_ready[i].ready);
    lookup_watch(bbs_line_busy[i].busy);
  }
  for (int n = 1; n <= 4; ++n) {
    const std::string node(directory_of(config[n]));
    bbs_line_user[n].dorinfo = node + "dorinfo1.def";
    bbs_line_user[n].by_node = node + "dorinfo" + std::to_string(n) + ".def";
    lookup_watch(bbs_line_user[n].dorinfo);
    lookup_watch(bbs_line_user[n].by_node);
  }
}
