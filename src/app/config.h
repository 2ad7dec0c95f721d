#pragma once
// The configuration record, its JSON file and the Wi-Fi country step.

#include <cstdint>
#include <string>

#include "base/command_runner.h"
#include "base/status.h"

namespace airlatch {

/// Fields in file order; JSON keys in the comments. A file that omits a key leaves the
/// field at its zero value: defaults apply only when the whole load fails.
struct Config {
  std::string APInterface;       ///< ap_interface
  std::string APSSID;            ///< ap_ssid
  std::string APPassword;        ///< ap_password
  std::int64_t APChannel = 0;    ///< ap_channel
  std::int64_t WebPort = 0;      ///< web_port
  std::int64_t DNSPort = 0;      ///< dns_port (stored, never read)
  std::string DHCPRange;         ///< dhcp_range
  std::string APIPAddress;       ///< ap_ip_address
  std::int64_t TimeoutSecs = 0;  ///< timeout_secs
  bool AutoStartAP = false;      ///< auto_start_ap (stored, never read)
  std::string TemplateName;      ///< template_name
  std::string CountryCode;       ///< country_code
};

/// The built-in default record (the access-point passphrase is a build-time setting).
Config defaultConfig();

/// Reads the file at `path` and decodes it into `config`. Returns the read or decoding
/// error; a decoding error may leave `config` partly written. Logs nothing.
Status loadConfig(const std::string& path, Config& config);

/// The country handed to raspi-config and written to the access point: "DE" when empty.
std::string effectiveCountryCode(const Config& config);

/// Runs `raspi-config nonint do_wifi_country <code>`. On failure the error reads
/// "<run failure>: <trimmed output>". Logs nothing.
Status ensureWifiCountrySet(const Config& config, CommandRunner& runner);

}  // namespace airlatch
