#pragma once
// The probes of the real binary, one a mode of nodewatch_probe: each one
// measures the binary from outside and adds its figures (bench/figures.h).
// A new probe is a function here, a row in probe_main.cpp's table, and a
// file of its own beside the others.

#include <string>
#include <vector>

namespace probe {

// probe_start.cpp
int startup(const std::string& binary, int runs);
int art(const std::string& binary, int runs);
int config(const std::string& binary, int runs);

// probe_steady.cpp
int run(const std::string& binary, double seconds);
int standin();
int standin_run(const std::string& self, double seconds);
int trace(const std::string& binary, double seconds);
int storm(const std::string& binary, double seconds);

// probe_events.cpp
int events(const std::string& binary, double seconds);
int latency(const std::string& binary, int changes);

// probe_callers.cpp
int callers(const std::string& binary, int runs);
int callers_trace(const std::string& binary, double seconds);

// probe_watch.cpp
int watch(const std::string& binary, double seconds);
int watch_latency(const std::string& binary, int changes);

// probe_outputs.cpp
int stalled_reader(const std::string& binary, int runs);
int slow_disk(const std::string& binary, double seconds);
int lasting_failure(const std::string& binary);

// probe_list.cpp
int list(const std::string& binary, int rounds);

// probe_remote.cpp
int remote(const std::string& binary, int changes);

// probe_build.cpp: source trees, not a binary
int builds(const std::vector<std::string>& trees, int runs);

// probe_broker.cpp
int mqtt(const std::string& binary, double seconds);

}  // namespace probe
