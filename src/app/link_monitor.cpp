/*
 * Builds both modes from three parts: a one-shot reconnect that scans for the name before calling
 * nmcli, a retry loop paced by a Ticker, and a monitor loop that remembers the last connected
 * SSID. keepRunning_ decides when the loops stop.
 */
#include "app/link_monitor.h"

#include "base/logger.h"
#include "base/text.h"
#include "wireless/nmcli.h"

namespace airlatch {

using std::chrono::seconds;

namespace {
constexpr auto kCheckInterval = seconds(30);
constexpr auto kRetryPeriod = seconds(15);
constexpr auto kBringUpDeadline = std::chrono::milliseconds(20000);
}  // namespace

LinkMonitor::LinkMonitor(Probes& probes, Scanner& scanner, CommandRunner& runner, Clock& clock,
                         std::function<bool()> keepRunning)
    : probes_(probes),
      scanner_(scanner),
      runner_(runner),
      clock_(clock),
      keepRunning_(std::move(keepRunning)) {}

bool LinkMonitor::reconnectToSavedWifiWithoutAP(const std::string& name) {
  // When the network is out of range, nmcli is not called at all.
  if (name.empty() || !scanner_.scanForSSID(name)) return false;
  Command bringUp = nmcli::activateProfile(name);
  // The deadline bounds one attempt so it cannot stall the retries.
  bringUp.deadline = kBringUpDeadline;
  auto result = runner_.run(bringUp);
  if (result.status.isOk()) {
    log::print("Wieder verbunden mit {}.", text::quote(name));
    return true;
  }
  log::print("Wiederverbindung mit {} fehlgeschlagen: {} - {}", text::quote(name),
             result.status.text(), text::trim(result.output));
  return false;
}

bool LinkMonitor::reconnectUntilUp(const std::string& name, Ticker& ticker) {
  // The first attempt runs at once; keepRunning is asked after each failure, before waiting for
  // the next tick.
  while (!reconnectToSavedWifiWithoutAP(name)) {
    if (!keepRunning_()) return false;
    ticker.waitForTick();
  }
  return true;
}

void LinkMonitor::runMonitorMode() {
  log::line(
      "Monitor-Modus aktiv - überwache WLAN-Verbindung (kein AP bei Abbruch, nur "
      "Reconnect-Scan alle 15 s)");
  Ticker ticker(clock_, kRetryPeriod);
  std::string rememberedSSID;
  while (keepRunning_()) {
    // Each pass sleeps first, so the first check comes 30 s after entering.
    clock_.sleepFor(kCheckInterval);
    if (probes_.isWifiConnected()) {
      // Refreshed on each good check. It starts empty, so a loss before the first good check is
      // only logged, even right after reconnect-only mode.
      rememberedSSID = std::string(text::trim(probes_.getCurrentSSID()));
      continue;
    }
    if (rememberedSSID.empty()) {
      log::line(
          "WLAN-Verbindung verloren, noch kein gespeichertes WLAN – warte auf nächsten Check.");
      continue;
    }
    log::print("WLAN-Verbindung verloren, suche alle 15 s nach {}...", text::quote(rememberedSSID));
    ticker.reset();
    if (!reconnectUntilUp(rememberedSSID, ticker)) return;
    log::line("Monitor-Modus aktiv");
  }
}

void LinkMonitor::runReconnectOnlyMode(const std::string& name) {
  if (name.empty()) {
    log::line("Reconnect-Modus: keine gespeicherte SSID, beende.");
    return;
  }
  Ticker ticker(clock_, kRetryPeriod);
  if (!reconnectUntilUp(name, ticker)) return;
  log::line("Wieder verbunden – wechsle in Monitor-Modus.");
  runMonitorMode();
}

}  // namespace airlatch
