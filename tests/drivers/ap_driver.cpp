// Runs the access point's start or stop for real, for the network-namespace scenario:
//   ap_driver start|stop <config.json>
#include <cstdio>
#include <string>

#include "accesspoint/access_point.h"
#include "app/config.h"
#include "base/clock.h"
#include "base/logger.h"

int main(int argc, char** argv) {
  using namespace airlatch;
  // Exits with 2 on usage or configuration errors, 1 when the start fails, 0 otherwise.
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s start|stop <config.json>\n", argv[0]);
    return 2;
  }
  Config config;
  if (Status loaded = loadConfig(argv[2], config); loaded.failed()) {
    log::line(loaded.text());
    return 2;
  }
  ProcessRunner runner;
  SystemClock clock;
  Scanner scanner(config, runner);
  InterfaceHandover handover(config, runner, clock);
  NetworkCache cache;
  AccessPoint accessPoint(config, runner, clock, scanner, handover, cache);
  // Any first argument other than "stop" starts the access point.
  if (std::string(argv[1]) == "stop") {
    // Stop exits with 0 without checking any outcome.
    accessPoint.stopAccessPoint();
    return 0;
  }
  Status started = accessPoint.startAccessPoint();
  if (started.failed()) {
    log::line(started.text());
    return 1;
  }
  return 0;
}
