#pragma once
// The terminal put back however the program ends or stops: on every signal
// whose default action ends it (re-raised with that action, so the exit
// status tells what happened), on std::terminate, and while it is stopped by
// Ctrl-Z. Handlers do only async-signal-safe work and never wait for the
// terminal: its last words go out on a descriptor that does not block.
// After a stop the terminal is the shell's: the handlers leave it alone
// until the program has taken it back (set_holding), which it does only
// once it is the terminal's foreground job again.
// SIGCONT interrupts a system call instead of restarting it (EINTR): a
// write to the terminal that a stop the program could not see (SIGSTOP) cut
// into is not finished behind the shell's back once it is continued in the
// background.
// SIGPIPE and SIGXFSZ are ignored, so that a write that fails is reported as
// one; a signal the program was started with set to ignore stays ignored.

#include <termios.h>

#include <string_view>

namespace terminal_signals {

// What a handler puts back. Set before install() and whenever it changes;
// tty_fd -1 when the keyboard's modes were left alone, shared_flags -1 when
// the output's flags were.
void set_modes(int tty_fd, const termios& saved);
void set_output(int out_fd, int shared_flags);
// The screen is set up, and leave undoes it (it must outlive the handlers);
// empty when nothing is to be undone.
void set_leave_sequence(std::string_view leave);
// Nothing is left for a handler to put back: the program has done it.
void clear();

// Whether the terminal is the program's (its modes, its screen, its
// output's flags): from the start, until a stop puts it back; then again
// once the program takes it back.
void set_holding(bool holding);
bool holding();

// Around a write to the terminal: a Ctrl-Z that comes meanwhile stops the
// program once the write is done, so that a stop falls between two writes,
// never in one, and the program looks whose the terminal is before each.
void hold_stops();
void release_stops();

void install();
void uninstall();

// SIGINT, SIGTERM and SIGHUP (those not ignored at start) end the program
// through its own loop from now on, so that it can finish what it reports:
// the handler only records the signal, and the waits of the terminal device
// end at once. A second one ends the program as before. Call after install().
void catch_stop_requests();
// The stop signal caught, or 0.
int stop_signal();

// Raised by the handlers, taken by the program when it next looks.
bool take_resized();
bool take_continued();
bool continue_waiting();  // continued, and not taken yet
bool interrupted();       // either of them is waiting to be taken

}  // namespace terminal_signals
