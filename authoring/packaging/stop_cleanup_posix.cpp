#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "stop_cleanup.h"

namespace packaging {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The handler only reads this list; it changes only while the stop signals
// are blocked, so the handler never meets it half changed, and the handler
// allocates nothing.
struct Registered {
  Registered* next;
  std::string path;
};
Registered* registered = nullptr;

thread_local int heldDepth = 0;
thread_local sigset_t maskBeforeHold;

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kStopSignals) sigaddset(&set, signal);
  return set;
}

void RemoveTemporariesAndStop(int signal) {
  for (const Registered* entry = registered; entry != nullptr; entry = entry->next) {
    if (unlink(entry->path.c_str()) != 0) rmdir(entry->path.c_str());
  }
  // Ended by the signal's own default action, the program's status says it
  // was stopped by that signal, as shells and scripts expect.
  struct sigaction byDefault = {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
}

}  // namespace

void CleanUpWhenStopped() {
  struct sigaction action = {};
  action.sa_handler = RemoveTemporariesAndStop;
  action.sa_mask = StopSignals();
  for (int signal : kStopSignals) {
    struct sigaction previous;
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

StopsHeld::StopsHeld() {
  if (heldDepth++ > 0) return;
  sigset_t stops = StopSignals();
  pthread_sigmask(SIG_BLOCK, &stops, &maskBeforeHold);
}

// A stop that came meanwhile is taken here, after the step it waited for.
StopsHeld::~StopsHeld() {
  if (--heldDepth > 0) return;
  pthread_sigmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

// unlink takes the name of an open file as well: its handle is not needed.
void RemoveWhenStopped(const std::string& path, intptr_t /*openHandle*/) {
  Registered* entry = new Registered{nullptr, path};
  StopsHeld hold;
  entry->next = registered;
  registered = entry;
}

void NowClosed(const std::string& /*path*/) {}

void ForgetWhenStopped(const std::string& path) {
  Registered* gone = nullptr;
  {
    StopsHeld hold;
    for (Registered** link = &registered; *link != nullptr; link = &(*link)->next) {
      if ((*link)->path != path) continue;
      gone = *link;
      *link = gone->next;
      break;
    }
  }
  delete gone;
}

}  // namespace packaging
