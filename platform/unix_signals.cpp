#include "platform/unix_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>

namespace tolvani {
namespace {

// How long the event loop has to end the run after a signal before the handler's alarm does.
constexpr unsigned kGraceSeconds = 2;

int signalPipe[2] = {-1, -1};
volatile sig_atomic_t listening = 0;
volatile sig_atomic_t pendingSignal = 0;
// The program never locks (the lock is a program of its own): a signal ends it with 0.
constexpr int kSignalledStatus = 0;

void onAlarm(int) { _exit(kSignalledStatus); }

void onSignal(int signalNumber) {
  // A second signal, or none listening, ends the process at once.
  if (pendingSignal || !listening) _exit(kSignalledStatus);
  pendingSignal = signalNumber;
  const char byte = char(signalNumber);
  if (::write(signalPipe[1], &byte, 1) != 1) _exit(kSignalledStatus);
  alarm(kGraceSeconds);
}

void handle(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGHUP);
  sigaddset(&action.sa_mask, SIGALRM);
  action.sa_flags = SA_RESTART;
  sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void installTerminationSignals() {
  if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    signalPipe[0] = signalPipe[1] = -1;
  }
  handle(SIGALRM, onAlarm);
  handle(SIGTERM, onSignal);
  handle(SIGINT, onSignal);
  handle(SIGHUP, onSignal);
}

void quitOnTerminationSignals() {
  installTerminationSignals();
  if (signalPipe[0] < 0 || listening || !qApp) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    char buffer[16];
    int signalNumber = 0;
    for (ssize_t n; (n = ::read(signalPipe[0], buffer, sizeof buffer)) > 0;) {
      signalNumber = buffer[n - 1];
    }
    if (signalNumber) QCoreApplication::exit(kSignalledStatus);
  });
  listening = 1;
}

}  // namespace tolvani
