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

NetworkList Scanner::scanWifiNetworks() {
  SeenSSIDs seen;

  log::line("Scanne Netzwerke mit iwlist...");
  auto iwlist = runner_.run(iwlistScan());
  if (iwlist.status.isOk() && !iwlist.output.empty()) {
    auto networks = parseIwlistOutput(iwlist.output, seen);
    if (!networks.empty()) {
      log::print("iwlist fand {} Netzwerke", networks.size());
      return networks;
    }
  }
  log::print("iwlist Fehler oder keine Ergebnisse: {}", iwlist.status.describe());

  log::line("Scanne Netzwerke mit iw...");
  auto iw = runner_.run(iwScan());
  if (iw.status.isOk() && !iw.output.empty()) {
    auto networks = parseIwOutput(iw.output, seen);
    if (!networks.empty()) {
      log::print("iw fand {} Netzwerke", networks.size());
      return networks;
    }
  }
  log::print("iw Fehler oder keine Ergebnisse: {}", iw.status.describe());

  log::line("Scanne Netzwerke mit nmcli...");
  auto nmcliRun = runner_.run(nmcli::scanList());
  if (nmcliRun.status.isOk()) {
    auto networks = parseNmcliTerse(nmcliRun.output, seen);
    if (!networks.empty()) {
      log::print("nmcli fand {} Netzwerke", networks.size());
      return networks;
    }
  }
  log::print("nmcli Fehler: {}", nmcliRun.status.describe());
  log::line("Keine Netzwerke gefunden");
  return {};
}

bool Scanner::scanForSSID(const std::string& ssid) {
  auto matches = [&](const NetworkList& networks) {
    return std::any_of(networks.begin(), networks.end(),
                       [&](const WifiNetwork& network) { return network.SSID == ssid; });
  };
  auto iwlist = runner_.run(iwlistScan());
  if (iwlist.status.isOk() && !iwlist.output.empty()) {
    SeenSSIDs seen;
    if (matches(parseIwlistOutput(iwlist.output, seen))) return true;
  }
  auto iw = runner_.run(iwScan());
  if (iw.status.isOk() && !iw.output.empty()) {
    SeenSSIDs seen;
    if (matches(parseIwOutput(iw.output, seen))) return true;
  }
  return false;
}

}  // namespace airlatch
