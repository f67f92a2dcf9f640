// What a signal that ends the run cleans up of the output being written,
// and how a thread busy with an output and a handler on another thread
// agree on who cleans and who ends the run.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace tarnik::support {

// While one lives, the calling thread takes no signal: they wait until it
// is gone (or go to another thread, which passes them on).
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// The calling thread, holding signals, becomes the one busy with an
// output: a signal that ends the run is then handled on this thread, so
// that it never cleans up behind the thread's back. Waits while another
// thread is busy; once a handler has begun to end the run, never returns
// (the run ends from the handler's thread).
void beginBusy() noexcept;
void endBusy() noexcept;

// The hidden file an output is written into, as its directory's
// descriptor, its name there and its identity: a signal removes it, but
// not a file that has taken the name since. `name` lives until forgotten.
void knowHiddenFile(int dir, const char* name, dev_t dev, ino_t ino) noexcept;
void forgetHiddenFile() noexcept;
// Removes the file `name` in `dir` when it is still the one (dev, ino).
void removeIfSame(int dir, const char* name, dev_t dev, ino_t ino) noexcept;

// A file written in place, set and cleared while busy: a signal empties it.
void knowFileInPlace(int fd) noexcept;

// For the handler of `signal`, which ends the run. Cleans up the output in
// progress (removes the hidden file, empties a file written in place) and
// returns on the thread that is to end the run. While another thread is
// busy with an output it passes the signal to that thread and waits: that
// thread cleans up, and ends the run, but for a processor `fault` of this
// one, which then returns so that the fault comes again here. On a thread
// that is not to end the run it never returns. Async-signal-safe.
void cleanUpForSignal(int signal, bool fault) noexcept;

}  // namespace tarnik::support
