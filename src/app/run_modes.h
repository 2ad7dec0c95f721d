#pragma once
// What the service does after start-up: watch an existing link (monitor mode), bring a
// saved profile back (reconnect-only mode), or run one access-point session with the
// captive portal until its work is done, a time-out passes or SIGINT/SIGTERM arrive.

#include <functional>
#include <memory>

#include "accesspoint/access_point.h"
#include "app/completion_signal.h"
#include "app/config.h"
#include "app/link_monitor.h"
#include "web/http_server.h"
#include "wireless/probes.h"

namespace airlatch {

struct RunModeServices {
  const Config& config;
  Probes& probes;
  LinkMonitor& monitor;
  AccessPoint& accessPoint;
  CompletionSignal& connectDone;
  /// Makes the portal's server (not yet started).
  std::function<std::unique_ptr<web::HttpServer>()> makeWebServer;
};

/// Decides the mode and runs it. Returns the process's exit status when the mode ends
/// (monitor mode never does): 0 after a session ended by time-out or signal, or a
/// reconnect-only mode without a name; 1 when the access point fails to start.
int runModes(bool startAP, RunModeServices& services);

}  // namespace airlatch
