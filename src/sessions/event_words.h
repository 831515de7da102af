#pragma once
// The words events are written with, in their JSON lines and the hook's
// environment alike.

#include "sessions/session.h"

// "start", "state", "logon", "logoff" or "stop".
constexpr const char* event_word(EventKind kind) {
  switch (kind) {
    case EventKind::start:
      return "start";
    case EventKind::state:
      return "state";
    case EventKind::logon:
      return "logon";
    case EventKind::logoff:
      return "logoff";
    case EventKind::stop:
      break;
  }
  return "stop";
}

// "ready", "off-hook", "next caller" or "stop".
constexpr const char* reason_word(EndReason reason) {
  switch (reason) {
    case EndReason::ready:
      return "ready";
    case EndReason::off_hook:
      return "off-hook";
    case EndReason::next_caller:
      return "next caller";
    case EndReason::stop:
      break;
  }
  return "stop";
}
