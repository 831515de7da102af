#pragma once
// How the MQTT output (--mqtt) is doing, as plain values for whatever
// reports it: the status file, --check's look and the metrics.

#include <cstddef>
#include <cstdint>

struct BrokerHealth {
  bool connected = false;     // logged in to the broker now
  std::size_t queued = 0;     // events not yet taken by the broker
  std::uint64_t dropped = 0;  // events lost: the queue was full, or the stop came first
  bool operator==(const BrokerHealth&) const = default;
};
