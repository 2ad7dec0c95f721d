/*
 * Drives the access point through shell commands. Start hands the interface over from
 * NetworkManager, caches one scan, writes both daemon files and launches hostapd and dnsmasq. Stop
 * kills them and hands the interface back. Rescan drops a running access point to scan, then
 * relaunches it from the files already written. getNetworks and rescanNetworks branch on the
 * cache's active flag, which is set only after both daemons start and cleared before teardown.
 */
#include "accesspoint/access_point.h"

#include "accesspoint/daemon_config.h"
#include "base/files.h"
#include "base/logger.h"
#include "base/text.h"
#include "wireless/nmcli.h"

namespace airlatch {

using std::chrono::milliseconds;

namespace {
// What a dnsmasq prints when one serving the same interface already runs; counts as up.
constexpr std::string_view kAlreadyRunning = "already running";
}  // namespace

// Only the file paths are owned; every collaborator is held by reference and must outlive this
// object.
AccessPoint::AccessPoint(const Config& config, CommandRunner& runner, Clock& clock,
                         Scanner& scanner, InterfaceHandover& handover, NetworkCache& cache,
                         AccessPointFiles files)
    : config_(config),
      runner_(runner),
      clock_(clock),
      scanner_(scanner),
      handover_(handover),
      cache_(cache),
      files_(std::move(files)) {}

void AccessPoint::assignAddress() {
  const std::string& iface = config_.APInterface;
  runner_.run(makeCommand("ip", {"addr", "flush", "dev", iface}));
  runner_.run(makeCommand("ip", {"addr", "add", config_.APIPAddress + "/24", "dev", iface}));
  runner_.run(makeCommand("ip", {"link", "set", iface, "up"}));
}

Status AccessPoint::startAccessPoint() {
  std::lock_guard operation(operationLock_);
  log::print("Starte Access Point: {}", config_.APSSID);

  // When nmcli cannot switch the radio on, rfkill is tried instead; its result is not checked.
  auto radio = runner_.run(nmcli::radioOn());
  if (radio.status.failed()) {
    log::print("Hinweis: nmcli radio wifi on fehlgeschlagen ({}), versuche rfkill...",
               radio.status.text());
    runner_.run(makeCommand("rfkill", {"unblock", "wifi"}));
  } else {
    log::line("WLAN-Funk aktiviert (nmcli radio wifi on)");
  }
  clock_.sleepFor(milliseconds(500));

  log::line("Scanne verfügbare Netzwerke vor AP-Start...");
  // The scan runs before the interface is taken over, and this list is what getNetworks serves
  // during the session.
  NetworkList networks = scanner_.scanWifiNetworks();
  log::print("Gefunden: {} Netzwerke", networks.size());
  cache_.storeNetworks(std::move(networks));

  handover_.disableNetworkManagerForInterface();
  // Clears earlier daemons from systemd units and stray processes. The dnsmasq pattern matches
  // only command lines containing tmp, as the default config paths do.
  runner_.run(makeCommand("systemctl", {"stop", "hostapd"}));
  runner_.run(makeCommand("systemctl", {"stop", "dnsmasq"}));
  runner_.run(makeCommand("pkill", {"hostapd"}));
  runner_.run(makeCommand("pkill", {"-f", "dnsmasq.*tmp"}));
  assignAddress();
  clock_.sleepFor(milliseconds(1000));

  if (Status written = files::replaceFile(files_.hostapdConf, hostapdConfiguration(config_), 0600);
      written.failed()) {
    return Status::error("konnte hostapd.conf nicht schreiben: " + written.text());
  }
  if (Status written = files::replaceFile(files_.dnsmasqConf, dnsmasqConfiguration(config_), 0644);
      written.failed()) {
    return Status::error("konnte dnsmasq.conf nicht schreiben: " + written.text());
  }

  auto hostapd =
      runner_.run(makeCommand("hostapd", {"-B", files_.hostapdConf}, Capture::kCombined));
  if (hostapd.status.failed()) {
    return Status::error(fmt::format("hostapd start fehlgeschlagen: {} - {}", hostapd.status.text(),
                                     hostapd.output));
  }
  auto dnsmasq =
      runner_.run(makeCommand("dnsmasq", {"-C", files_.dnsmasqConf}, Capture::kCombined));
  if (dnsmasq.status.failed() && !text::contains(dnsmasq.output, kAlreadyRunning)) {
    return Status::error(fmt::format("dnsmasq start fehlgeschlagen: {} - {}", dnsmasq.status.text(),
                                     dnsmasq.output));
  }

  log::print("Access Point gestartet auf {} (IP: {})", config_.APSSID, config_.APIPAddress);
  log::print("Web-Interface: http://{}:{}", config_.APIPAddress, config_.WebPort);
  cache_.setAPActive(true);
  return Status::ok();
}

void AccessPoint::stopAccessPoint() {
  std::lock_guard operation(operationLock_);
  log::line("Stoppe Access Point...");
  // The flag is cleared first, so a concurrent getNetworks turns to live scans during teardown.
  cache_.setAPActive(false);
  const std::string& iface = config_.APInterface;
  // With -f, hostapd is matched anywhere in the command line, unlike the name match used at start.
  runner_.run(makeCommand("pkill", {"-f", "hostapd"}));
  runner_.run(makeCommand("pkill", {"-f", "dnsmasq.*tmp"}));
  runner_.run(makeCommand("ip", {"addr", "flush", "dev", iface}));
  runner_.run(makeCommand("ip", {"link", "set", iface, "down"}));
  runner_.run(makeCommand("ip", {"link", "set", iface, "up"}));
  handover_.enableNetworkManagerForInterface();
  log::line("Access Point gestoppt");
}

NetworkList AccessPoint::getNetworks() {
  // snapshot yields the flag and the list from one moment. No operation lock is taken here, so
  // this can run beside a rescan.
  auto [apActive, networks] = cache_.snapshot();
  if (apActive && !networks.empty()) {
    log::print("Verwende {} gecachte Netzwerke (AP-Modus aktiv)", networks.size());
    return networks;
  }
  return scanner_.scanWifiNetworks();
}

NetworkList AccessPoint::rescanNetworks() {
  std::lock_guard operation(operationLock_);
  // With no access point up, the scan is stored and the list is read back from the cache.
  if (!cache_.apActive()) {
    cache_.storeNetworks(scanner_.scanWifiNetworks());
    return cache_.networks();
  }

  const std::string& iface = config_.APInterface;
  log::line("Rescan: Stoppe AP kurz für neuen Scan...");
  // The daemons are killed and the link cycled so the scan runs on an interface the access point
  // no longer holds.
  runner_.run(makeCommand("pkill", {"-f", "hostapd"}));
  runner_.run(makeCommand("pkill", {"-f", "dnsmasq.*tmp"}));
  clock_.sleepFor(milliseconds(500));
  runner_.run(makeCommand("ip", {"link", "set", iface, "down"}));
  runner_.run(makeCommand("ip", {"link", "set", iface, "up"}));
  clock_.sleepFor(milliseconds(1000));

  NetworkList networks = scanner_.scanWifiNetworks();
  size_t found = networks.size();
  cache_.storeNetworks(std::move(networks));
  log::print("Rescan fand {} Netzwerke", found);

  // The daemon files are reused exactly as start wrote them. Restart failures are only logged, so
  // the list is still returned and the active flag stays set.
  assignAddress();
  auto hostapd =
      runner_.run(makeCommand("hostapd", {"-B", files_.hostapdConf}, Capture::kCombined));
  if (hostapd.status.failed()) {
    log::print("Fehler beim Neustarten von hostapd: {} - {}", hostapd.status.text(),
               hostapd.output);
  }
  auto dnsmasq =
      runner_.run(makeCommand("dnsmasq", {"-C", files_.dnsmasqConf}, Capture::kCombined));
  if (dnsmasq.status.failed() && !text::contains(dnsmasq.output, kAlreadyRunning)) {
    log::print("Fehler beim Neustarten von dnsmasq: {} - {}", dnsmasq.status.text(),
               dnsmasq.output);
  }
  log::line("AP nach Rescan wieder gestartet");
  return cache_.networks();
}

}  // namespace airlatch
