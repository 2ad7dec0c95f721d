/*
 * Checks the text that hostapdConfiguration and dnsmasqConfiguration build from a Config: the
 * whole hostapd file for the defaults with a chosen password, how an empty country and a zero
 * channel come out, and the whole dnsmasq file.
 */
#include "accesspoint/daemon_config.h"

#include <gtest/gtest.h>

namespace airlatch {
namespace {

TEST(DaemonConfig, HostapdFileHasTheFourteenLines) {
  Config config = defaultConfig();
  config.APPassword = "secret@1234";
  EXPECT_EQ(hostapdConfiguration(config),
            "interface=wlan0\n"
            "driver=nl80211\n"
            "country_code=DE\n"
            "ssid=Orvo-Display-Setup\n"
            "hw_mode=g\n"
            "channel=7\n"
            "wmm_enabled=1\n"
            "macaddr_acl=0\n"
            "auth_algs=1\n"
            "ignore_broadcast_ssid=0\n"
            "wpa=2\n"
            "wpa_passphrase=secret@1234\n"
            "wpa_key_mgmt=WPA-PSK\n"
            "rsn_pairwise=CCMP\n");
}

// These Configs skip defaultConfig, yet an empty CountryCode still yields country_code=DE, while a
// channel of 0 is written as channel=0 rather than replaced.
TEST(DaemonConfig, CountryFallbackAndChannelZero) {
  struct Case {
    const char* name;
    std::string country;
    std::int64_t channel;
    std::string countryLine, channelLine;
  } cases[] = {
      {"empty country", "", 7, "country_code=DE\n", "channel=7\n"},
      {"configured country", "DK", 11, "country_code=DK\n", "channel=11\n"},
      {"channel absent", "DE", 0, "country_code=DE\n", "channel=0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Config config;
    config.CountryCode = c.country;
    config.APChannel = c.channel;
    std::string file = hostapdConfiguration(config);
    EXPECT_NE(file.find(c.countryLine), std::string::npos);
    EXPECT_NE(file.find(c.channelLine), std::string::npos);
  }
}

// The address=/#/ line makes dnsmasq answer every name with the access point address.
TEST(DaemonConfig, DnsmasqFileAnswersEveryNameWithTheAccessPoint) {
  EXPECT_EQ(dnsmasqConfiguration(defaultConfig()),
            "interface=wlan0\n"
            "bind-interfaces\n"
            "dhcp-range=192.168.4.2,192.168.4.20,255.255.255.0,24h\n"
            "address=/#/192.168.4.1\n");
}

}  // namespace
}  // namespace airlatch
