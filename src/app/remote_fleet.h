#pragma once
// The remote view's source (--remote): a connection to the broker,
// subscribed at each login to the status and node topics of the boards to
// show, and the fleet those topics make (sessions/fleet.h). The connection
// keeps itself up on a thread of its own (broker/mqtt_link.h): a broker
// that is down, slow or gone never holds up the screen, and its news is
// taken when the link's descriptor says there is some.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "broker/mqtt_link.h"
#include "sessions/fleet.h"
#include "sessions/session.h"

class RemoteFleet {
 public:
  // The topics' prefixes --remote asks for: the address's path, or
  // nodewatch/NAME for each --remote-board, or nodewatch/+ (every board
  // publishing under the default prefix).
  static std::vector<std::string> prefixes(const CommandLine& line);

  // The connection started; nullptr with why when its settings cannot be
  // used (an auth file others may read, say). A broker that is down is no
  // reason: it is tried again and again.
  static std::unique_ptr<RemoteFleet> open(const CommandLine& line, std::string& why);

  // Readable when news has come.
  int wake_fd() const { return link_->wake_fd(); }
  // What came since the last look, taken into the fleet at now: the events
  // it gave are added to events, what went wrong to problems. True when
  // something to show changed.
  bool take_news(std::int64_t now, std::vector<Event>& events, std::vector<std::string>& problems);
  // The open sessions' logoffs and the stop event, and the connection left.
  std::vector<Event> stop(std::int64_t now);

  const Fleet& fleet() const { return fleet_; }
  bool connected() const { return connected_; }
  // The broker's address, for the screen and messages: mqtt://HOST:PORT.
  const std::string& broker() const { return link_->name(); }
  // Why the broker cannot be reached now, while it cannot; else empty.
  const std::string& trouble() const { return trouble_; }

 private:
  RemoteFleet() = default;

  std::unique_ptr<MqttLink> link_;
  Fleet fleet_;
  bool connected_ = false;
  bool ever_connected_ = false;
  std::uint64_t dropped_told_ = 0;
  std::string trouble_;
};
