/*
 * Joins a Wi-Fi network in three escalating stages: activating a NetworkManager profile created or
 * updated for the SSID, then nmcli's one-step connect, then rewriting wpa_supplicant's file and
 * probing the link. After each nmcli failure the output is matched against known texts. A
 * recognised text ends the attempt with the user's German message; otherwise the next stage runs.
 * The connection mutex serialises whole attempts, and every command and wait goes through the
 * injected runner and clock.
 */
#include "connect/wifi_connector.h"

#include <fmt/format.h>

#include <array>

#include "base/files.h"
#include "base/logger.h"
#include "base/text.h"
#include "connect/wpa_psk.h"
#include "wireless/nmcli.h"

namespace airlatch {

using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// Applied to profile activation and the one-step connect. When this deadline expires, the failure
// is reported as a probable wrong password.
constexpr auto kActivationDeadline = milliseconds(15000);

// Texts in nmcli's output that mean a wrong passphrase, tested in this order.
constexpr std::array<std::string_view, 4> kWrongPassphraseTexts{
    "Secrets were required", "802-11-wireless-security.psk", "No secrets", "Authentication failed"};

// nmcli 1.42 prints "No network with SSID '…' found."; older texts read "ssid".
constexpr std::array<std::string_view, 2> kNetworkMissingTexts{"No network with ssid",
                                                               "No network with SSID"};

// Returns at the first text found. `texts` may be any range of string views, here one of the
// arrays above.
bool containsAny(std::string_view output, auto texts) {
  for (std::string_view text : texts) {
    if (text::contains(output, text)) return true;
  }
  return false;
}

}  // namespace

WifiConnector::WifiConnector(const Config& config, CommandRunner& runner, Clock& clock,
                             InterfaceHandover& handover, Probes& probes,
                             std::string wpaSupplicantConf)
    : config_(config),
      runner_(runner),
      clock_(clock),
      handover_(handover),
      probes_(probes),
      wpaSupplicantConf_(std::move(wpaSupplicantConf)) {}

CommandResult WifiConnector::runWithDeadline(Command command) {
  command.deadline = kActivationDeadline;
  return runner_.run(command);
}

Status WifiConnector::classifyFailure(const CommandResult& result, const std::string& ssid,
                                      Attempt attempt) const {
  // Checks run in a fixed order, so a timed-out run is reported as a timeout even when its output
  // also holds a wrong-passphrase text.
  if (result.deadlineExpired) {
    return Status::error(fmt::format(
        "Verbindung zu '{}' fehlgeschlagen: Timeout. Möglicherweise falsches Passwort.", ssid));
  }
  if (containsAny(result.output, kWrongPassphraseTexts)) {
    return Status::error(fmt::format("falsches Passwort für '{}'", ssid));
  }
  if (containsAny(result.output, kNetworkMissingTexts)) {
    return Status::error(fmt::format("Netzwerk '{}' nicht gefunden", ssid));
  }
  // The key-management text counts only after the one-step connect. After profile activation it
  // falls through to ok, so the second attempt still runs.
  if (attempt == Attempt::kSecond &&
      text::contains(result.output, "802-11-wireless-security.key-mgmt")) {
    return Status::error(
        fmt::format("Netzwerk '{}' unterstützt diesen Sicherheitstyp nicht", ssid));
  }
  // Ok means no known cause, which tells the caller to try the next stage; it does not mean
  // success.
  return Status::ok();
}

void WifiConnector::createOrUpdateProfile(const std::string& ssid, const std::string& passphrase) {
  auto profiles = runner_.run(nmcli::listProfileNames());
  // Existence is judged by a substring test on the listing output.
  if (text::contains(profiles.output, ssid)) {
    log::print("Verbindungsprofil '{}' existiert bereits, aktualisiere Passwort und autoconnect...",
               ssid);
    auto updated = runner_.run(nmcli::updatePassphrase(ssid, passphrase));
    if (updated.status.isOk()) {
      log::line("Verbindungsprofil aktualisiert mit autoconnect=yes");
      return;
    }
    log::print("Fehler beim Aktualisieren des Passworts: {}\nOutput: {}", updated.status.text(),
               updated.output);
    // After a failed update the profile is deleted so the add below starts afresh; the deletion's
    // result is not checked.
    runner_.run(nmcli::deleteProfile(ssid));
  }
  log::print("Erstelle Verbindungsprofil für '{}'...", ssid);
  auto created = runner_.run(nmcli::addProfile(ssid, config_.APInterface, passphrase));
  if (created.status.isOk()) {
    log::print("Verbindungsprofil erstellt: {}", created.output);
  } else {
    log::print("Fehler beim Erstellen der Verbindung: {}\nOutput: {}", created.status.text(),
               created.output);
  }
}

CommandResult WifiConnector::secondAttempt(const std::string& ssid, const std::string& passphrase) {
  // The one-step connect takes the SSID where nmcli also reads options and help requests;
  // such an SSID is not handed to it, and the attempt counts as failed for no named reason.
  if (nmcli::readsAsOption(ssid)) {
    // The output stays empty, so none of the output texts can match this result.
    CommandResult skipped;
    skipped.status = Status::error("nicht ausgeführt: nmcli würde die SSID als Option lesen");
    return skipped;
  }
  return runWithDeadline(nmcli::connectDirect(ssid, passphrase));
}

Status WifiConnector::succeed(const std::string& ssid, const char* how) {
  log::print("Verbunden mit {} via nmcli{}", ssid, how);
  runner_.run(nmcli::enableAutoconnect(ssid));
  log::print("autoconnect für '{}' gesetzt", ssid);
  return Status::ok();
}

Status WifiConnector::connectToWifi(const std::string& ssid, const std::string& passphrase) {
  // Held for the whole attempt, up to about 55 s, so a second caller blocks until the first
  // finishes.
  std::lock_guard connection(connectionLock_);
  const std::string& iface = config_.APInterface;
  log::print("Verbinde mit WLAN: {}", ssid);
  handover_.enableNetworkManagerForInterface();

  log::line("Starte Interface neu...");
  // The results of the link commands are ignored. The 500 ms and 3 s sleeps here, together with
  // the ones below, make up the fixed waits the header counts.
  runner_.run(makeCommand("ip", {"link", "set", iface, "down"}));
  clock_.sleepFor(milliseconds(500));
  runner_.run(makeCommand("ip", {"link", "set", iface, "up"}));
  log::line("Warte auf NetworkManager...");
  clock_.sleepFor(seconds(3));

  log::print("Device Status:\n{}", runner_.run(nmcli::deviceStatus()).output);
  log::line("Führe WiFi Rescan durch...");
  runner_.run(nmcli::rescan(iface));
  clock_.sleepFor(seconds(3));
  log::print("Verfügbare Netzwerke:\n{}", runner_.run(nmcli::listNetworks(iface)).output);

  createOrUpdateProfile(ssid, passphrase);

  log::print("Aktiviere Verbindung '{}'...", ssid);
  auto first = runWithDeadline(nmcli::activateProfile(ssid));
  if (first.status.isOk()) return succeed(ssid, "");
  log::print("nmcli Fehler beim Aktivieren: {}\nOutput: {}", first.status.text(), first.output);
  // A recognised failure ends the attempt here; only an unexplained one moves on to the one-step
  // connect.
  if (Status reason = classifyFailure(first, ssid, Attempt::kFirst); reason.failed()) {
    return reason;
  }

  log::line("Zweiter Versuch mit device wifi connect...");
  clock_.sleepFor(seconds(1));
  auto second = secondAttempt(ssid, passphrase);
  if (second.status.isOk()) return succeed(ssid, " (2. Versuch)");
  log::print("nmcli Fehler (2. Versuch): {}\nOutput: {}", second.status.text(), second.output);
  if (Status reason = classifyFailure(second, ssid, Attempt::kSecond); reason.failed()) {
    return reason;
  }
  return connectViaWpaSupplicant(ssid, passphrase);
}

Status WifiConnector::connectViaWpaSupplicant(const std::string& ssid,
                                              const std::string& passphrase) {
  // The file is rewritten with mode 0600 because it holds the derived key.
  std::string content = wpaSupplicantConfiguration(ssid, passphrase, effectiveCountryCode(config_));
  if (Status written = files::rewriteInPlace(wpaSupplicantConf_, content, 0600); written.failed()) {
    return Status::error("konnte wpa_supplicant.conf nicht schreiben: " + written.text());
  }
  const std::string& iface = config_.APInterface;
  runner_.run(makeCommand("wpa_cli", {"-i", iface, "reconfigure"}));

  // Fifteen one-second probes, with the link checked first each time. Probes 1 to 4 only check the
  // link, and wpa_cli status is read from probe 5. From probe 7 a DISCONNECTED state counts as a
  // wrong password, and from probe 10 so do handshake and authentication states. For example, a
  // supplicant still in 4WAY_HANDSHAKE at probe 10, about 10 s in, fails the attempt.
  for (int probe = 1; probe <= 15; ++probe) {
    clock_.sleepFor(seconds(1));
    if (probes_.isWifiConnected()) {
      log::print("Verbunden mit {} via wpa_supplicant", ssid);
      runner_.run(nmcli::enableAutoconnect(ssid));
      return Status::ok();
    }
    if (probe < 5) continue;
    auto status = runner_.run(makeCommand("wpa_cli", {"-i", iface, "status"}, Capture::kStdout));
    if (probe >= 10 && (text::contains(status.output, "4WAY_HANDSHAKE") ||
                        text::contains(status.output, "AUTHENTICATING"))) {
      return Status::error(
          fmt::format("falsches Passwort für '{}' (Authentifizierung fehlgeschlagen)", ssid));
    }
    if (probe >= 7 && text::contains(status.output, "DISCONNECTED")) {
      return Status::error(fmt::format("falsches Passwort für '{}'", ssid));
    }
  }
  // Reached after probe 15 with no link and no decisive state, about 15 s after the reload.
  return Status::error(fmt::format(
      "verbindung zu '{}' fehlgeschlagen (Timeout nach 15 Sekunden). Möglicherweise falsches "
      "Passwort.",
      ssid));
}

}  // namespace airlatch
