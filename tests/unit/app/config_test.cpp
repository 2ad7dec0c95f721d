/*
 * Tests loadConfig on JSON files written to a temporary directory, defaultConfig against fixed
 * values and against the installed file, and ensureWifiCountrySet against a FakeRunner that
 * records commands and answers them. Loading fills a Config that the caller owns. The cases show
 * that keys match regardless of case, unknown keys are ignored, null leaves a field at its zero
 * value, and a later duplicate key wins.
 */
#include "app/config.h"

#include <gtest/gtest.h>

#include "support/fake_runner.h"
#include "support/temp_dir.h"

namespace airlatch {
namespace {

// Writes the given text as config.json in the fixture's own temporary directory and loads it into
// config_, returning loadConfig's Status.
class ConfigFile : public ::testing::Test {
 protected:
  Status load(const std::string& content) {
    return loadConfig(dir_.write("config.json", content), config_);
  }
  testing::TempDir dir_;
  Config config_;
};

// All twelve keys are given, each with a distinct value, so every field is checked against its own
// key.
TEST_F(ConfigFile, FullFileFillsEveryField) {
  ASSERT_TRUE(load(R"({"ap_interface":"wlan1","ap_ssid":"S","ap_password":"p","ap_channel":11,
    "web_port":8080,"dns_port":5353,"dhcp_range":"10.0.0.2,10.0.0.9,255.255.255.0,1h",
    "ap_ip_address":"10.0.0.1","timeout_secs":600,"auto_start_ap":false,
    "template_name":"default","country_code":"DK"})")
                  .isOk());
  EXPECT_EQ(config_.APInterface, "wlan1");
  EXPECT_EQ(config_.APSSID, "S");
  EXPECT_EQ(config_.APPassword, "p");
  EXPECT_EQ(config_.APChannel, 11);
  EXPECT_EQ(config_.WebPort, 8080);
  EXPECT_EQ(config_.DNSPort, 5353);
  EXPECT_EQ(config_.DHCPRange, "10.0.0.2,10.0.0.9,255.255.255.0,1h");
  EXPECT_EQ(config_.APIPAddress, "10.0.0.1");
  EXPECT_EQ(config_.TimeoutSecs, 600);
  EXPECT_FALSE(config_.AutoStartAP);
  EXPECT_EQ(config_.TemplateName, "default");
  EXPECT_EQ(config_.CountryCode, "DK");
}

TEST_F(ConfigFile, EdgeCasesOfTheFile) {
  struct Case {
    const char* name;
    const char* content;
    bool ok;
    std::string apSSID;
    std::int64_t webPort;
  } cases[] = {
      {"empty object gives zero values", "{}", true, "", 0},
      {"capital key", R"({"AP_SSID":"Caps"})", true, "Caps", 0},
      {"unknown key", R"({"colour":"blue","web_port":81})", true, "", 81},
      {"null literal", "null", true, "", 0},
      {"null value", R"({"ap_ssid":null})", true, "", 0},
      {"duplicate key", R"({"web_port":1,"web_port":2})", true, "", 2},
      {"string for web_port", R"({"ap_ssid":"x","web_port":"80"})", false, "", 0},
      {"trailing content", "{} {}", false, "", 0},
      {"empty file", "", false, "", 0},
      {"array", "[]", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from Config{}, whatever an earlier row loaded.
    config_ = Config{};
    Status status = load(c.content);
    // status.text() is streamed only to explain a failed expectation.
    EXPECT_EQ(status.isOk(), c.ok) << status.text();
    if (!c.ok) continue;
    EXPECT_EQ(config_.APSSID, c.apSSID);
    EXPECT_EQ(config_.WebPort, c.webPort);
  }
}

TEST_F(ConfigFile, MissingFileIsAReadError) {
  // The error text names the operation and the path, followed by the system's message for a
  // missing file.
  Status status = loadConfig(dir_.file("absent.json"), config_);
  EXPECT_EQ(status.text(), "open " + dir_.file("absent.json") + ": No such file or directory");
}

TEST(DefaultConfig, HoldsTheBuiltInValues) {
  Config config = defaultConfig();
  EXPECT_EQ(config.APInterface, "wlan0");
  EXPECT_EQ(config.APSSID, "Orvo-Display-Setup");
  // A build-time setting: whatever the vendor chose, WPA2 needs 8 to 63 characters.
  EXPECT_GE(config.APPassword.size(), 8u);
  EXPECT_LE(config.APPassword.size(), 63u);
  EXPECT_EQ(config.APChannel, 7);
  EXPECT_EQ(config.WebPort, 80);
  EXPECT_EQ(config.DNSPort, 53);
  EXPECT_EQ(config.DHCPRange, "192.168.4.2,192.168.4.20,255.255.255.0,24h");
  EXPECT_EQ(config.APIPAddress, "192.168.4.1");
  EXPECT_EQ(config.TimeoutSecs, 0);
  EXPECT_TRUE(config.AutoStartAP);
  EXPECT_EQ(config.TemplateName, "lumenboard");
  EXPECT_EQ(config.CountryCode, "DE");
}

// The configuration file the package installs must say exactly what the program would use
// without one, since a key left out of a file reads as empty.
TEST(DefaultConfig, ShippedFileHoldsTheSameValues) {
  Config shipped;
  // AIRLATCH_SHIPPED_CONFIG is a macro naming the installed file's path. Loading it into a zero
  // Config means any key absent from that file shows up as a mismatch below.
  ASSERT_TRUE(loadConfig(AIRLATCH_SHIPPED_CONFIG, shipped).isOk());
  Config builtIn = defaultConfig();
  EXPECT_EQ(shipped.APInterface, builtIn.APInterface);
  EXPECT_EQ(shipped.APSSID, builtIn.APSSID);
  EXPECT_EQ(shipped.APPassword, builtIn.APPassword);
  EXPECT_EQ(shipped.APChannel, builtIn.APChannel);
  EXPECT_EQ(shipped.WebPort, builtIn.WebPort);
  EXPECT_EQ(shipped.DNSPort, builtIn.DNSPort);
  EXPECT_EQ(shipped.DHCPRange, builtIn.DHCPRange);
  EXPECT_EQ(shipped.APIPAddress, builtIn.APIPAddress);
  EXPECT_EQ(shipped.TimeoutSecs, builtIn.TimeoutSecs);
  EXPECT_EQ(shipped.AutoStartAP, builtIn.AutoStartAP);
  EXPECT_EQ(shipped.TemplateName, builtIn.TemplateName);
  EXPECT_EQ(shipped.CountryCode, builtIn.CountryCode);
}

// The code runs raspi-config non-interactively with the configured code, falling back to DE when
// the code is empty. It requests stdout and stderr combined, so a failure can quote that output.
TEST(WifiCountry, HandsTheCodeToRaspiConfig) {
  struct Case {
    const char* name;
    std::string code;
    std::string expected;
  } cases[] = {{"configured", "DK", "raspi-config nonint do_wifi_country DK"},
               {"empty", "", "raspi-config nonint do_wifi_country DE"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeRunner runner;
    Config config;
    config.CountryCode = c.code;
    EXPECT_TRUE(ensureWifiCountrySet(config, runner).isOk());
    EXPECT_EQ(runner.lines(), std::vector<std::string>{c.expected});
    EXPECT_EQ(runner.calls()[0].capture, Capture::kCombined);
  }
}

// On failure the Status text joins the run error and the trimmed output with ": ", and its cause
// holds the run error alone. When the tool cannot be started the output is empty, so the text ends
// in ": ".
TEST(WifiCountry, FailureCarriesRunErrorAndTrimmedOutput) {
  testing::FakeRunner runner;
  runner.on("raspi-config", testing::Reply::exit(1, "  Invalid country code\n"));
  Status status = ensureWifiCountrySet(Config{}, runner);
  EXPECT_EQ(status.text(), "exit status 1: Invalid country code");
  ASSERT_NE(status.cause(), nullptr);
  EXPECT_EQ(status.cause()->text(), "exit status 1");

  testing::FakeRunner missing;
  missing.on("raspi-config", testing::Reply::missing("raspi-config"));
  EXPECT_EQ(ensureWifiCountrySet(Config{}, missing).text(),
            "exec: \"raspi-config\": executable file not found in $PATH: ");
}

}  // namespace
}  // namespace airlatch
