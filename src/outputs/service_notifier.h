#pragma once
// Telling systemd how the service is doing (sd_notify, for a unit of
// Type=notify with WatchdogSec=): READY=1 after the first complete pass,
// WATCHDOG=1 after each one, so that a pass that hangs (a read stuck on a
// dead network mount) gets the service restarted, and STATUS= with the
// nodes in use whenever that changes; STOPPING=1 at stop. Without
// NOTIFY_SOCKET in the environment it does nothing at all.

#include <string>

#include "sessions/status_view.h"

class ServiceNotifier {
 public:
  // Asks the environment once whether there is a service manager to tell.
  static ServiceNotifier from_environment();

  // Whether there is one, so that a pass need make no view for nothing.
  bool enabled() const { return notify_ != nullptr; }
  // A complete pass that saw view.
  void pass_done(const StatusView& view);
  void stopping();

 private:
  using Notify = int (*)(int, const char*);
  explicit ServiceNotifier(Notify notify) : notify_(notify) {}

  Notify notify_;
  bool ready_sent_ = false;
  std::string status_;  // the STATUS= last sent
};

// "4 nodes, 2 in use", and ", broker connected" or ", broker not
// connected" with --mqtt: the status line for a pass that saw view.
std::string service_status(const StatusView& view);
