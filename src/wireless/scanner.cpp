/*
 * Lists networks in range by running iwlist, then iw, on the configured interface, each through
 * parseRun, and falls back to nmcli's terse list. The first tool whose parsed list is non-empty
 * supplies the whole answer, so lists are never merged. scanWifiNetworks shares one SeenSSIDs
 * across the tools. scanForSSID gives each tool a fresh set and stops at the first tool that lists
 * the name.
 */
#include "wireless/scanner.h"

#include <algorithm>

#include "base/logger.h"
#include "wireless/nmcli.h"
#include "wireless/scan_parsers.h"

namespace airlatch {

Command Scanner::iwlistScan() const {
  return makeCommand("iwlist", {config_.APInterface, "scan"}, Capture::kCombined);
}

Command Scanner::iwScan() const {
  return makeCommand("iw", {"dev", config_.APInterface, "scan"}, Capture::kCombined);
}

namespace {

using Parser = NetworkList (*)(std::string_view, SeenSSIDs&);

// The networks of a run that succeeded and printed something; a failed run is not parsed.
NetworkList parseRun(const CommandResult& run, Parser parse, SeenSSIDs& seen) {
  // A failed status or empty output gives an empty list without calling the parser, so error text
  // is never read as scan records.
  if (run.status.failed() || run.output.empty()) return {};
  return parse(run.output, seen);
}

}  // namespace

NetworkList Scanner::scanWifiNetworks() {
  SeenSSIDs seen;
  struct Tool {
    const char* name;
    Command command;
    Parser parse;
  };
  // Order matters: iw runs only when iwlist failed or listed nothing, and nmcli only when both
  // did.
  for (const Tool& tool :
       {Tool{"iwlist", iwlistScan(), parseIwlistOutput}, Tool{"iw", iwScan(), parseIwOutput}}) {
    log::print("Scanne Netzwerke mit {}...", tool.name);
    auto run = runner_.run(tool.command);
    NetworkList networks = parseRun(run, tool.parse, seen);
    if (!networks.empty()) {
      log::print("{} fand {} Netzwerke", tool.name, networks.size());
      return networks;
    }
    log::print("{} Fehler oder keine Ergebnisse: {}", tool.name, run.status.describe());
  }

  log::line("Scanne Netzwerke mit nmcli...");
  auto nmcliRun = runner_.run(nmcli::scanList());
  // nmcli's output is parsed only on success; a failed run goes straight to the log below.
  if (nmcliRun.status.isOk()) {
    auto networks = parseNmcliTerse(nmcliRun.output, seen);
    if (!networks.empty()) {
      log::print("nmcli fand {} Netzwerke", networks.size());
      return networks;
    }
  }
  // Also reached when nmcli succeeded but listed no network.
  log::print("nmcli Fehler: {}", nmcliRun.status.describe());
  log::line("Keine Netzwerke gefunden");
  return {};
}

bool Scanner::scanForSSID(const std::string& ssid) {
  auto sees = [&](const Command& command, Parser parse) {
    SeenSSIDs seen;
    NetworkList networks = parseRun(runner_.run(command), parse, seen);
    return std::any_of(networks.begin(), networks.end(),
                       [&](const WifiNetwork& network) { return network.SSID == ssid; });
  };
  // Short-circuits: iw runs only when iwlist does not list the name; nmcli is never asked.
  return sees(iwlistScan(), parseIwlistOutput) || sees(iwScan(), parseIwOutput);
}

}  // namespace airlatch
