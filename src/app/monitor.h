#pragma once
// The monitor: the node count from the command line, the start-up sequence,
// and the loop with its quit confirmation.

#include <functional>

#include "app/command_line.h"
#include "app/event_setup.h"
#include "app/waking_device.h"
#include "app/who_called.h"
#include "broker/broker_publisher.h"
#include "console/console.h"
#include "outputs/event_outputs.h"

// Runs the monitor on the console for a command line already parsed, and
// returns the program's exit status once it has put the terminal back: 0
// when the sysop quits, 1 when it cannot start or the terminal is lost.
// Each pass's events go to outputs, when given; the sessions still open and
// the stop event go there too when the monitor ends (by q, or by a stop
// signal), and what went wrong to problems. Who called is kept in who (the
// history for the last-callers page, and the caller log and the status file
// when asked for). The nodes and the events go to broker too, when given.
// The console's device, when waking is it, has its pauses woken by the
// board's watch, so that a change is shown at once.
int run_monitor(const CommandLine& line, Console& console, EventOutputs* outputs,
                EventProblems& problems, WhoCalled& who, BrokerPublisher* broker = nullptr,
                WakingDevice* waking = nullptr);

// Waits for the key that answers the quit question, with a_pass called
// every pass meanwhile (the passes, the outputs and the status file's
// heartbeat go on; the screen holds while the question is shown). Short
// pauses, so that the key is taken at once.
void wait_for_answer(Console& console, const std::function<void()>& a_pass);

// Takes the keys waiting, one at a time, each by ends (true: it ends the
// view, and quit is set); false once one ended it or the input ended, so
// that the list's keys typed quickly are all taken before the next pass.
bool take_keys_waiting(Console& console, const std::function<bool(const Keystroke&)>& ends,
                       bool& quit);
