#pragma once
// The two long-running modes that keep a provisioned device on its network without ever
// starting the access point: monitor mode (check the link every 30 s, after a loss bring
// the last network back, one attempt per 15 s tick) and reconnect-only mode (bring a saved
// profile up, then monitor).

#include <functional>
#include <string>

#include "base/clock.h"
#include "base/command_runner.h"
#include "wireless/probes.h"
#include "wireless/scanner.h"

namespace airlatch {

class LinkMonitor {
 public:
  /// `keepRunning` is asked before every pass and every retry; the service passes one that
  /// always answers true, so the modes never return. Tests use it to end the loops.
  LinkMonitor(
      Probes& probes, Scanner& scanner, CommandRunner& runner, Clock& clock,
      std::function<bool()> keepRunning = [] { return true; });

  /// Watches the link for as long as keepRunning allows (for the service: forever).
  void runMonitorMode();

  /// Returns at once for an empty name; otherwise retries until the profile is up and
  /// continues in monitor mode.
  void runReconnectOnlyMode(const std::string& name);

  /// One attempt: the network `name` must be in range, then `nmcli connection up` brings
  /// the profile of that name up within 20 s. True when it came up.
  bool reconnectToSavedWifiWithoutAP(const std::string& name);

 private:
  // Calls reconnectToSavedWifiWithoutAP until it succeeds, one retry per tick.
  bool reconnectUntilUp(const std::string& name, Ticker& ticker);

  Probes& probes_;
  Scanner& scanner_;
  CommandRunner& runner_;
  Clock& clock_;
  std::function<bool()> keepRunning_;
};

}  // namespace airlatch
