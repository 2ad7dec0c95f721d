/*
 * Wires the program together: parse the command line, load the configuration or fall back to
 * defaults, set the Wi-Fi country and choose the template. It then builds the collaborators on the
 * stack and hands them to runModes. Each object is created before the ones that take a reference
 * to it and lives until runService returns, which in monitor mode is never.
 */
#include "app/service.h"

#include <unistd.h>

#include <cstdio>
#include <thread>

#include "accesspoint/access_point.h"
#include "app/command_line.h"
#include "app/config.h"
#include "app/link_monitor.h"
#include "app/run_modes.h"
#include "app/version.h"
#include "base/files.h"
#include "base/logger.h"
#include "connect/wifi_connector.h"
#include "templates/page_loading.h"
#include "templates/script_runner.h"
#include "templates/template_selection.h"
#include "web/portal.h"

namespace airlatch {
int runService(const std::vector<std::string>& argv) {
  // An empty argv gets a fixed program name and no arguments.
  std::string programName = argv.empty() ? "airlatch" : argv[0];
  std::vector<std::string> args(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
  ParsedCommandLine parsed = parseCommandLine(args);
  switch (parsed.outcome) {
    case ParsedCommandLine::Outcome::kMalformed:
      // Malformed flags exit with 2 and help exits with 0, both printing the usage text on stderr.
      files::writeAll(STDERR_FILENO, parsed.error + "\n" + usageText(programName));
      return 2;
    case ParsedCommandLine::Outcome::kHelp:
      files::writeAll(STDERR_FILENO, usageText(programName));
      return 0;
    case ParsedCommandLine::Outcome::kRun:
      break;
  }
  const CommandLine& flags = parsed.flags;
  if (flags.version) {
    files::writeAll(STDOUT_FILENO, std::string("airlatch version ") + kVersion + "\n");
    return 0;
  }

  Config config;
  if (Status loaded = loadConfig(flags.configPath, config); loaded.failed()) {
    log::print("Warnung: Konfiguration nicht geladen, verwende Defaults: {}", loaded.text());
    // Any load failure replaces the whole record, discarding fields a partial decode already
    // wrote.
    config = defaultConfig();
  }

  ProcessRunner runner;
  if (Status country = ensureWifiCountrySet(config, runner); country.failed()) {
    // A country failure only warns; the access point still gets effectiveCountryCode in its file.
    log::print("Warnung: WLAN-Land konnte nicht gesetzt werden (raspi-config): {}", country.text());
  }

  auto active = selectTemplate(config, EmbeddedTree::compiledIn());
  if (!active.isOk()) {
    log::line(active.status().text());
    return 1;
  }

  SystemClock clock;
  Scanner scanner(config, runner);
  InterfaceHandover handover(config, runner, clock);
  NetworkCache cache;
  AccessPoint accessPoint(config, runner, clock, scanner, handover, cache);
  // stopAP is handled before startAP and before the pages load, so only the template choice can
  // block a stop.
  if (flags.stopAP) {
    accessPoint.stopAccessPoint();
    files::writeAll(STDOUT_FILENO, "Access Point gestoppt\n");
    return 0;
  }

  auto pageSet = loadPages(EmbeddedTree::compiledIn(), active.value().name);
  if (!pageSet.isOk()) {
    log::line(pageSet.status().text());
    return 1;
  }

  Probes probes(config, runner);
  WifiConnector connector(config, runner, clock, handover, probes);
  ScriptRunner scripts(runner, EmbeddedTree::compiledIn(), active.value().name);
  LinkMonitor monitor(probes, scanner, runner, clock);
  CompletionSignal connectDone;
  web::PortalServices portal{
      config,          active.value(),
      pageSet.value(), EmbeddedTree::compiledIn(),
      accessPoint,     probes,
      connector,       scripts,
      runner,          clock,
      connectDone,     [](std::function<void()> work) { std::thread(std::move(work)).detach(); }};
  // The factory captures by reference and is called in runSession while this frame is still live.
  RunModeServices modes{config, probes, monitor, accessPoint, connectDone, [&] {
                          return std::make_unique<web::HttpServer>(
                              config.WebPort,
                              [router = web::makePortalRouter(portal)](
                                  web::HttpResponse& response, const web::HttpRequest& request) {
                                router.serve(response, request);
                              });
                        }};
  return runModes(flags.startAP, modes);
}

}  // namespace airlatch
