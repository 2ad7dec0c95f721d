/*
 * Renders the access point's two daemon files from the Config as plain key=value text.
 */
#include "accesspoint/daemon_config.h"

#include <fmt/format.h>

namespace airlatch {

std::string hostapdConfiguration(const Config& config) {
  // Values go in as they stand; only the country passes through effectiveCountryCode, so an empty
  // one becomes DE.
  return fmt::format(
      "interface={}\n"
      "driver=nl80211\n"
      "country_code={}\n"
      "ssid={}\n"
      "hw_mode=g\n"
      "channel={}\n"
      "wmm_enabled=1\n"
      "macaddr_acl=0\n"
      "auth_algs=1\n"
      "ignore_broadcast_ssid=0\n"
      "wpa=2\n"
      "wpa_passphrase={}\n"
      "wpa_key_mgmt=WPA-PSK\n"
      "rsn_pairwise=CCMP\n",
      config.APInterface, effectiveCountryCode(config), config.APSSID, config.APChannel,
      config.APPassword);
}

std::string dnsmasqConfiguration(const Config& config) {
  // dhcp-range takes DHCPRange verbatim, so start, end, netmask and lease time all come from that
  // one string.
  return fmt::format(
      "interface={}\n"
      "bind-interfaces\n"
      "dhcp-range={}\n"
      "address=/#/{}\n",
      config.APInterface, config.DHCPRange, config.APIPAddress);
}

}  // namespace airlatch
