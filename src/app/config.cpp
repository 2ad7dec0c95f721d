/*
 * Builds the built-in Config, fills one from a JSON file through a JsonRecord that binds each key
 * to a field, and runs raspi-config to set the Wi-Fi country.
 */
#include "app/config.h"

#include <fmt/format.h>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"

namespace airlatch {

Config defaultConfig() {
  Config config;
  config.APInterface = "wlan0";
  config.APSSID = "Orvo-Display-Setup";
  config.APPassword = AIRLATCH_DEFAULT_AP_PASSWORD;
  config.APChannel = 7;
  config.WebPort = 80;
  config.DNSPort = 53;
  config.DHCPRange = "192.168.4.2,192.168.4.20,255.255.255.0,24h";
  config.APIPAddress = "192.168.4.1";
  // A zero TimeoutSecs gives the session no deadline in runSession.
  config.TimeoutSecs = 0;
  config.AutoStartAP = true;
  config.TemplateName = "lumenboard";
  config.CountryCode = "DE";
  return config;
}

Status loadConfig(const std::string& path, Config& config) {
  auto content = files::readWhole(path);
  // A read failure returns before config is touched.
  if (!content.isOk()) return content.status();

  json::JsonRecord record("Config");
  record.text("ap_interface", &config.APInterface)
      .text("ap_ssid", &config.APSSID)
      .text("ap_password", &config.APPassword)
      .integer("ap_channel", &config.APChannel)
      .integer("web_port", &config.WebPort)
      .integer("dns_port", &config.DNSPort)
      .text("dhcp_range", &config.DHCPRange)
      .text("ap_ip_address", &config.APIPAddress)
      .integer("timeout_secs", &config.TimeoutSecs)
      .boolean("auto_start_ap", &config.AutoStartAP)
      .text("template_name", &config.TemplateName)
      .text("country_code", &config.CountryCode);
  // decodeDocument writes the bound fields straight into config.
  return json::decodeDocument(content.value(), record);
}

std::string effectiveCountryCode(const Config& config) {
  // hostapdConfiguration uses the same fallback, so the country given to raspi-config and the one
  // written for the access point agree.
  return config.CountryCode.empty() ? "DE" : config.CountryCode;
}

Status ensureWifiCountrySet(const Config& config, CommandRunner& runner) {
  // Combined capture puts stderr into the output, which becomes part of the error. For example,
  // failure X with output "  bad\n" yields "X: bad".
  auto result = runner.run(makeCommand("raspi-config",
                                       {"nonint", "do_wifi_country", effectiveCountryCode(config)},
                                       Capture::kCombined));
  if (result.status.isOk()) return Status::ok();
  return Status::wrap(result.status,
                      fmt::format("{}: {}", result.status.text(), text::trim(result.output)));
}

}  // namespace airlatch
