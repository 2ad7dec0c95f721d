/*
 * Tests Scanner's fallback chain of iwlist, then iw, then nmcli, using a fake runner and a capture
 * of the log lines. The first tool that yields networks ends the chain, and output from a tool
 * that failed is never parsed. Log texts are asserted exactly, including "<nil>" for a tool that
 * reported no error yet produced nothing usable. scanForSSID is checked for an exact,
 * case-sensitive match that logs nothing.
 */
#include "wireless/scanner.h"

#include <gtest/gtest.h>

#include "support/fake_runner.h"
#include "support/log_capture.h"

namespace airlatch {
namespace {

using testing::Reply;

class ScannerTest : public ::testing::Test {
 protected:
  ScannerTest() { config_.APInterface = "wlan0"; }
  Config config_;
  testing::FakeRunner runner_;
  testing::LogCapture log_;
  // scanner_ is declared last, so the config, the runner and the log capture all exist before it
  // is built.
  Scanner scanner_{config_, runner_};
};

TEST_F(ScannerTest, IwlistResultEndsTheChain) {
  runner_.on("iwlist wlan0 scan", Reply::ok("Cell 01\nESSID:\"Home\"\nSignal level=-50 dBm"));
  EXPECT_EQ(scanner_.scanWifiNetworks(), (NetworkList{{"Home", "-50", ""}}));
  EXPECT_EQ(runner_.lines(), std::vector<std::string>{"iwlist wlan0 scan"});
  EXPECT_EQ(log_.lines(), (std::vector<std::string>{"Scanne Netzwerke mit iwlist...",
                                                    "iwlist fand 1 Netzwerke"}));
}

TEST_F(ScannerTest, FailedIwlistIsNotParsedAndIwFollows) {
  // The "Ghost" record in the failed output must not show up in the result.
  runner_.on("iwlist", Reply::exit(255, "Cell 01\nESSID:\"Ghost\""));
  runner_.on("iw dev wlan0 scan", Reply::ok("BSS a\n\tSSID: Real\n\tsignal: -40.00 dBm"));
  EXPECT_EQ(scanner_.scanWifiNetworks(), (NetworkList{{"Real", "-40.00 dBm", ""}}));
  EXPECT_EQ(log_.lines(),
            (std::vector<std::string>{"Scanne Netzwerke mit iwlist...",
                                      "iwlist Fehler oder keine Ergebnisse: exit status 255",
                                      "Scanne Netzwerke mit iw...", "iw fand 1 Netzwerke"}));
}

TEST_F(ScannerTest, EmptyIwlistLogsNilAndNmcliNamesNoInterface) {
  // The trailing space in "iw " tells this reply apart from iwlist; iwlist has no reply here and
  // is logged with "<nil>".
  runner_.on("iw ", Reply::exit(240, "command failed: Device or resource busy (-16)"));
  runner_.on("nmcli", Reply::ok("Home:70:WPA2\n"));
  EXPECT_EQ(scanner_.scanWifiNetworks(), (NetworkList{{"Home", "70%", "WPA2"}}));
  // The nmcli scan names no interface and asks for a rescan.
  EXPECT_EQ(runner_.lines().back(),
            "nmcli -t -f SSID,SIGNAL,SECURITY device wifi list --rescan yes");
  EXPECT_TRUE(log_.has("iwlist Fehler oder keine Ergebnisse: <nil>"));
  EXPECT_TRUE(log_.has("iw Fehler oder keine Ergebnisse: exit status 240"));
  EXPECT_TRUE(log_.has("nmcli fand 1 Netzwerke"));
}

TEST_F(ScannerTest, AllThreeFailing) {
  runner_.on("iwlist", Reply::missing("iwlist"));
  runner_.on("iw ", Reply::missing("iw"));
  runner_.on("nmcli", Reply::exit(8, "Error: NetworkManager is not running."));
  EXPECT_TRUE(scanner_.scanWifiNetworks().empty());
  EXPECT_EQ(log_.lines(),
            (std::vector<std::string>{
                "Scanne Netzwerke mit iwlist...",
                "iwlist Fehler oder keine Ergebnisse: exec: \"iwlist\": executable file not found "
                "in $PATH",
                "Scanne Netzwerke mit iw...",
                "iw Fehler oder keine Ergebnisse: exec: \"iw\": executable file not found in $PATH",
                "Scanne Netzwerke mit nmcli...", "nmcli Fehler: exit status 8",
                "Keine Netzwerke gefunden"}));
}

TEST_F(ScannerTest, NmcliWithNothingUsableLogsNil) {
  // The only line has an empty name, so nmcli yields nothing, and this is logged as an error with
  // "<nil>".
  runner_.on("nmcli", Reply::ok(":55:WPA2\n"));
  EXPECT_TRUE(scanner_.scanWifiNetworks().empty());
  EXPECT_TRUE(log_.has("nmcli Fehler: <nil>"));
}

TEST_F(ScannerTest, ScanForSSIDIsExactAndTriesBothTools) {
  runner_.on("iwlist", Reply::exit(255));
  runner_.on("iw ", Reply::ok("BSS a\n\tSSID: Home"));
  EXPECT_TRUE(scanner_.scanForSSID("Home"));
  EXPECT_FALSE(scanner_.scanForSSID("home"));
  // Each call runs iwlist and then iw, so two calls give 4 command lines, whether or not the name
  // matched.
  EXPECT_EQ(runner_.lines().size(), 4u);
  EXPECT_TRUE(log_.lines().empty());
}

}  // namespace
}  // namespace airlatch
