/*
 * Picks a run mode from the probes. An access-point session polls two pipes, the
 * CompletionSignal's and one fed by the SIGINT/SIGTERM handler, plus an optional deadline. A
 * PendingStop ties the access point to the session; only completion disarms it and moves on to
 * monitor mode.
 */
#include "app/run_modes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

#include "base/logger.h"
#include "base/text.h"

namespace airlatch {
namespace {

using SteadyClock = std::chrono::steady_clock;

// SIGINT and SIGTERM, once subscribed, land in this pipe (one byte each).
int signalPipe[2] = {-1, -1};

// Only write is called here. errno is saved and restored so the interrupted code sees it
// unchanged, and the non-blocking pipe drops the byte rather than block when full.
extern "C" void queueSignal(int number) {
  int saved = errno;
  unsigned char byte = static_cast<unsigned char>(number);
  ssize_t ignored = ::write(signalPipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

void subscribeSignals() {
  // Without the pipe no signal could end a session.
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    log::print("Fehler: keine Pipe für Signale: {}", std::strerror(errno));
    std::_Exit(1);
  }
  struct sigaction action {};
  action.sa_handler = queueSignal;
  // SA_RESTART resumes system calls the signal interrupts instead of failing them with EINTR.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

void restoreDefaultSignals() {
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
}

// Takes the access point down when the session is left, unless disarmed.
class PendingStop {
 public:
  explicit PendingStop(AccessPoint& accessPoint) : accessPoint_(accessPoint) {}
  ~PendingStop() {
    if (armed_) accessPoint_.stopAccessPoint();
  }
  void disarm() { armed_ = false; }

 private:
  AccessPoint& accessPoint_;
  bool armed_ = true;
};

enum class Event { kCompletion, kTimer, kSignal };

// Waits for the first of the three events; among several ready ones it picks at random.
Event waitForEvent(CompletionSignal& connectDone, std::optional<SteadyClock::time_point> deadline,
                   std::int64_t timeoutSecs) {
  static std::mt19937 random(std::random_device{}());
  while (true) {
    pollfd fds[2] = {{connectDone.readableFd(), POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
    int timeoutMs = -1;
    if (deadline) {
      // Rounded up so poll does not wake just before the deadline, and capped at 60 s: e.g. 90 s
      // left is waited as 60 s, then 30 s. Without a deadline, -1 waits indefinitely.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - SteadyClock::now());
      timeoutMs = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
    }
    // Errors other than EINTR retry the poll.
    if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR) continue;
    std::vector<Event> ready;
    if (fds[0].revents & POLLIN) ready.push_back(Event::kCompletion);
    if (fds[1].revents & POLLIN) ready.push_back(Event::kSignal);
    if (deadline && SteadyClock::now() >= *deadline) ready.push_back(Event::kTimer);
    if (ready.empty()) continue;
    // When several events are ready at once, each has an equal chance of being picked.
    Event chosen = ready[std::uniform_int_distribution<size_t>(0, ready.size() - 1)(random)];
    switch (chosen) {
      case Event::kCompletion:
        // Emptying the slot makes the descriptor unreadable again.
        connectDone.take();
        break;
      case Event::kSignal: {
        unsigned char number = 0;
        // The byte is the signal number that queueSignal wrote.
        ssize_t ignored = ::read(signalPipe[0], &number, 1);
        (void)ignored;
        log::print("Signal empfangen: {}, beende...",
                   number == SIGINT ? "interrupt" : "terminated");
        break;
      }
      case Event::kTimer:
        log::print("Timeout nach {} Sekunden, beende AP-Modus...", timeoutSecs);
        break;
    }
    return chosen;
  }
}

int runSession(RunModeServices& services) {
  if (Status started = services.accessPoint.startAccessPoint(); started.failed()) {
    log::print("Fehler beim Starten des Access Points: {}", started.text());
    return 1;
  }
  PendingStop pendingStop(services.accessPoint);
  std::unique_ptr<web::HttpServer> server = services.makeWebServer();
  server->start();
  // Until here, SIGINT and SIGTERM keep their default action.
  subscribeSignals();

  std::optional<SteadyClock::time_point> deadline;
  std::int64_t timeoutSecs = services.config.TimeoutSecs;
  if (timeoutSecs > 0) deadline = SteadyClock::now() + std::chrono::seconds(timeoutSecs);
  Event event = waitForEvent(services.connectDone, deadline, timeoutSecs);
  // The server is shut down on every outcome, before the access point is either kept or stopped.
  server->shutdown(std::chrono::seconds(5));

  if (event == Event::kCompletion) {
    pendingStop.disarm();
    // A service manager must still be able to stop the monitor.
    restoreDefaultSignals();
    services.monitor.runMonitorMode();
    return 0;
  }
  return 0;  // the pending stop takes the access point down
}

}  // namespace

int runModes(bool startAP, RunModeServices& services) {
  // Without startAP, a connected link leads to monitor mode and a saved profile to reconnect-only;
  // neither starts the access point. A session runs only when both checks fail or startAP is set.
  if (!startAP) {
    if (services.probes.isWifiConnected()) {
      log::line("WLAN bereits verbunden, starte im Monitor-Modus");
      services.monitor.runMonitorMode();
      return 0;
    }
    std::string saved = services.probes.getSavedWifiConnectionName();
    if (!saved.empty()) {
      log::print(
          "WLAN nicht verbunden, aber Konfiguration {} vorhanden – Reconnect-Modus (kein AP)",
          text::quote(saved));
      services.monitor.runReconnectOnlyMode(saved);
      return 0;
    }
  }
  return runSession(services);
}

}  // namespace airlatch
