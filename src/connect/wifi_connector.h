#pragma once
// Joins the wireless interface to the network the user chose: a NetworkManager profile
// named after the SSID (automatic connection, priority 100), activated; a second attempt
// with nmcli's one-step connect; and, when nmcli fails for no reason it names, wpa_supplicant
// directly. Errors carry the German text shown to the user.
//
// Calls are serialised: one connection attempt at a time per connector (the service has
// one), so two requests never drive the same profile or the supplicant's file at once.

#include <mutex>
#include <string>

#include "accesspoint/handover.h"
#include "app/config.h"
#include "base/clock.h"
#include "base/command_runner.h"
#include "base/status.h"
#include "wireless/probes.h"

namespace airlatch {

class WifiConnector {
 public:
  WifiConnector(const Config& config, CommandRunner& runner, Clock& clock,
                InterfaceHandover& handover, Probes& probes,
                std::string wpaSupplicantConf = "/etc/wpa_supplicant/wpa_supplicant.conf");
  virtual ~WifiConnector() = default;

  /// Blocks until the attempt is decided: about 7 s of fixed waits, up to about 55 s.
  /// Ok when the link came up.
  virtual Status connectToWifi(const std::string& ssid, const std::string& passphrase);

  /// The last resort: writes wpa_supplicant's file with only this network, reloads it and
  /// probes the link once a second for 15 s.
  Status connectViaWpaSupplicant(const std::string& ssid, const std::string& passphrase);

 private:
  enum class Attempt { kFirst, kSecond };
  // The user's message for a failed activation, or ok when no recognised text explains it.
  Status classifyFailure(const CommandResult& result, const std::string& ssid,
                         Attempt attempt) const;
  CommandResult runWithDeadline(Command command);
  void createOrUpdateProfile(const std::string& ssid, const std::string& passphrase);
  CommandResult secondAttempt(const std::string& ssid, const std::string& passphrase);
  Status succeed(const std::string& ssid, const char* how);

  const Config& config_;
  CommandRunner& runner_;
  Clock& clock_;
  InterfaceHandover& handover_;
  Probes& probes_;
  std::string wpaSupplicantConf_;
  std::mutex connectionLock_;
};

}  // namespace airlatch
