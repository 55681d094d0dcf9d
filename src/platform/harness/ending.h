// Ending the program from outside the run: a signal, or a display that has gone away. What is
// done there is done without anything that is unsafe in a signal handler, so the temporary
// files of the run are kept in a fixed table that such a handler can walk.
#pragma once

#include <csignal>

namespace qz::platform {

// The temporary files of the run, each by its name in a folder held open (so that a folder
// moved or renamed meanwhile still loses its file). remember returns a slot for forget, or -1
// when the table is full (the file is then simply not removed by removetemps).
int remembertemp(int folder, const char* name);
void forgettemp(int slot);
// Removes every temporary file still remembered; safe in a signal handler.
void removetemps();

// Every signal that would end the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM,
// SIGXCPU, the real-time ones ...) asks the run to stop while this lives: the run looks at
// stopsignal() at its next frame or wait. A second signal before it has stopped ends the
// program at once, with its temporary files removed. SIGPIPE (an output's pipe has lost its
// reader, as with `--trace - | head`) stops the run the same way. A fault of the program's own
// (SIGSEGV at a bad address, SIGABRT from abort) removes the temporary files and ends it by
// that signal; the same signals sent from outside stop the run like any other. A signal that
// was ignored when the program started (under nohup, in a script's background job), or that
// has a handler of its own, is let be. SIGXFSZ is ignored meanwhile, so that a file that may
// not grow is a write that fails and is reported. The old handlers come back at the end.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
#ifndef _WIN32
  struct sigaction oldxfsz_;
#endif
};

int stopsignal();   // the signal that asked the run to stop, or 0
// The run took the request as an ordinary end (the window's SIGINT): stopsignal() is 0 from now
// on, but any signal after it (SIGPIPE aside) still ends the program at once, as a second does.
void heedstop();
// A signal that would stop the run is held back by the signal mask, waiting to come.
bool stoppending();
// The outputs are going in place: from here on a signal neither stops nor ends the run, which
// ends with its own status (the request that came before is dropped with it).
void settle();

// Writes a line on standard error and ends the program with `status`, having removed the
// temporary files; safe in a signal handler and in Xlib's handler of a lost connection.
[[noreturn]] void endnow(const char* line, int status);

}  // namespace qz::platform
