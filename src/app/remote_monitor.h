#pragma once
// The remote view (--remote): the fleet on one screen. Every board the
// broker tells of, on the node list, grouped by board under a heading that
// says whether the board's monitor is online and since when; the spinner and
// the clock on the title bar; the keys of the list, 'l' for the last callers
// of every board and 'q' with its question. What the broker sends is shown
// as soon as it comes, and its events go to the outputs and who called as a
// board's own passes' do.

#include "app/command_line.h"
#include "app/event_setup.h"
#include "app/remote_fleet.h"
#include "app/waking_device.h"
#include "app/who_called.h"
#include "console/console.h"
#include "outputs/event_outputs.h"

// Runs the view until the sysop quits (or a stop signal), and returns the
// exit status once the terminal is put back: 0, or 1 when the terminal is
// lost. The sessions still open and the stop event go to outputs and who
// at the end. waking, when given, is the console's device, its pauses woken
// by the broker's news.
int run_remote_monitor(const CommandLine& line, Console& console, EventOutputs* outputs,
                       EventProblems& problems, WhoCalled& who, RemoteFleet& remote,
                       WakingDevice* waking);
