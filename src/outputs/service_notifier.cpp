#include "outputs/service_notifier.h"

#include <dlfcn.h>
#include <systemd/sd-daemon.h>

#include <cstdio>
#include <cstdlib>

namespace {

using Notify = decltype(&sd_notify);

// libsystemd's sd_notify, loaded only when systemd asks to be told: a run
// outside a notify service neither loads it nor the libraries it pulls in
// (compression, cryptography), so it starts and runs as it always has.
Notify load_sd_notify() {
  void* library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    std::fprintf(stderr,
                 "nodewatch: NOTIFY_SOCKET is set, but libsystemd cannot be loaded to tell "
                 "systemd: %s\n",
                 why ? why : "not found");
    return nullptr;
  }
  // The library stays loaded for the program's life.
  return reinterpret_cast<Notify>(dlsym(library, "sd_notify"));
}

}  // namespace

ServiceNotifier ServiceNotifier::from_environment() {
  const char* socket = std::getenv("NOTIFY_SOCKET");
  if (socket == nullptr || *socket == '\0') return ServiceNotifier(nullptr);
  return ServiceNotifier(load_sd_notify());
}

std::string service_status(const StatusView& view) {
  int in_use = 0;
  for (const StatusNode& node : view.nodes) in_use += node.state == NodeState::in_use ? 1 : 0;
  const std::size_t nodes = view.nodes.size();
  std::string status = std::to_string(nodes) + (nodes == 1 ? " node, " : " nodes, ") +
                       std::to_string(in_use) + " in use";
  if (view.broker)
    status += view.broker->connected ? ", broker connected" : ", broker not connected";
  return status;
}

void ServiceNotifier::pass_done(const StatusView& view) {
  if (!notify_) return;
  std::string message;
  if (!ready_sent_) message = "READY=1\n";
  message += "WATCHDOG=1";
  std::string status = service_status(view);
  if (status != status_) {
    message += "\nSTATUS=" + status;
    status_ = std::move(status);
  }
  // One datagram a pass; a manager that is gone is no reason to stop.
  if (notify_(0, message.c_str()) > 0) ready_sent_ = true;
}

void ServiceNotifier::stopping() {
  if (notify_) notify_(0, "STOPPING=1");
}
