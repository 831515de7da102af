// The remote view (--remote) against a real mosquitto on a free port of
// 127.0.0.1: two boards, each published by a headless nodewatch (--mqtt),
// and the view on a pseudo-terminal; the time from a semaphore change on
// board "alpha" to the change on the view's screen, read through libvterm.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/probe_kit.h"
#include "bench/probes.h"
#include "tests/support/child_process.h"
#include "tests/support/mosquitto_broker.h"

namespace probe {

namespace {

const BrokerUser board_user{"board", "s3cret", {"topic readwrite nodewatch/#"}};
const BrokerUser home_user{"home", "h0me", {"topic read nodewatch/#"}};

// The status word of node 1 of board, as the view's list shows it: the row
// below the board's heading; empty while the board is not shown.
std::string node_1_status(const VtermScreen& screen, const std::string& board) {
  for (int y = 1; y < screen.rows(); ++y)
    if (screen.row_text(y).find("\xe2\x95\x91  " + board + "  online") != std::string::npos)
      return screen.row_text(y + 1);
  return "";
}

}  // namespace

int remote(const std::string& binary, int changes) {
  MosquittoBroker broker({board_user, home_user});
  if (!broker.start()) {
    add_figure("From a semaphore change on a board to the --remote screen",
               "not measured: mosquitto did not start");
    return 0;
  }
  PublishedBoard<BenchBoard> alpha(binary, broker, "alpha", board_user, 4);
  PublishedBoard<BenchBoard> beta(binary, broker, "beta", board_user, 4);
  alpha.files.callers();  // door files for node 1's callers, the nodes still ready
  TempDir home;
  Terminal t({binary, "--remote=" + broker.url(),
              "--mqtt-auth-file=" + write_auth_file(home.path(), home_user)},
             home.path());
  const auto shows = [&](const char* word) {
    return node_1_status(t.screen, "alpha").find(word) != std::string::npos;
  };
  t.read_until(t.now_ms() + 10000,
               [&] { return shows("READY!") && !node_1_status(t.screen, "beta").empty(); });
  std::mt19937 random(26);
  std::uniform_int_distribution<int> pause_ms(0, 2000);
  std::vector<double> seconds;
  for (int i = 0; i < changes && shows(i % 2 == 0 ? "READY!" : "IN USE"); ++i) {
    t.read_until(t.now_ms() + pause_ms(random));
    const char* to = i % 2 == 0 ? "IN USE" : "READY!";
    const double changed = t.now_ms();
    alpha.files.set(1, i % 2 == 0 ? 'b' : 'r');
    t.read_until(changed + 10000, [&] { return shows(to); });
    if (!shows(to)) break;
    seconds.push_back((t.now_ms() - changed) / 1000);
  }
  quit(t);
  if (seconds.empty()) {
    add_figure("From a semaphore change on a board to the --remote screen",
               "not measured: the view never showed the change");
    return 0;
  }
  add_figure(
      "From a semaphore change on board A to the --remote screen, two boards on one "
      "mosquitto, real binaries (median; worst of " +
          std::to_string(seconds.size()) + ")",
      fixed(median(seconds), 3) + " s; " +
          fixed(*std::max_element(seconds.begin(), seconds.end()), 3) + " s");
  return 0;
}

}  // namespace probe
