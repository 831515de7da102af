#pragma once
// The parts of the benchmark program: each counts its figures (bytes, system
// calls) and registers its timed benchmarks.

void count_renderer_figures();
void register_renderer_benchmarks();

void count_pass_figures();
void register_pass_benchmarks();

// Runs this program again under strace to count the system calls of one
// status scan.
void count_scan_figures();
void register_scan_benchmarks();
// What that second run does: one status scan per case between markers.
int trace_scan();

// The caller log's tail read back over logs of no size and of 100 MiB, and
// the status file replaced.
void register_output_benchmarks();

// JSON read back and written: a log line, an event, the status document.
void register_json_benchmarks();
