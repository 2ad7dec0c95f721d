// The whole binary in its harness: the run modes, the session's ends and the portal.
#include <gtest/gtest.h>

#include "support/http_client.h"
#include "support/service_harness.h"

namespace airlatch {
namespace {

using std::chrono::seconds;

// Each test gets a fresh harness. Tests without root are skipped in SetUp before anything starts.
class Service : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::ServiceHarness::available()) GTEST_SKIP() << "needs root for namespaces";
  }
  testing::ServiceHarness harness_;
};

// When the fake reports an existing link, the service goes straight to monitor mode and never
// starts hostapd.
TEST_F(Service, LinkUpMeansMonitorMode) {
  harness_.setConnected("Home");
  harness_.start();
  ASSERT_TRUE(harness_.waitForLog("Monitor-Modus aktiv - überwache WLAN-Verbindung"));
  EXPECT_TRUE(harness_.log().find("WLAN bereits verbunden, starte im Monitor-Modus") !=
              std::string::npos);
  EXPECT_FALSE(harness_.called("hostapd"));
  harness_.signal(SIGTERM);
  // A monitor-mode run is expected to end with 143 (128 + 15) on SIGTERM.
  EXPECT_EQ(harness_.waitForExit(), 128 + SIGTERM);
}

// A saved profile with no link means reconnecting without an access point. The harness destructor
// kills the run, since this test sends no signal.
TEST_F(Service, SavedProfileMeansReconnectOnly) {
  harness_.addProfile("Büro");
  harness_.start();
  ASSERT_TRUE(harness_.waitForLog(
      "WLAN nicht verbunden, aber Konfiguration \"Büro\" vorhanden – Reconnect-Modus (kein AP)"));
  EXPECT_FALSE(harness_.called("hostapd"));
}

// -start-ap skips the connection probe even though a link is reported. timeout_secs of 1 then ends
// the session by itself with status 0.
TEST_F(Service, StartAPSkipsTheProbesAndTimesOut) {
  harness_.setConnected("Home");
  harness_.setConfig(harness_.configWith(",\"timeout_secs\":1"));
  harness_.start({"-start-ap"});
  EXPECT_EQ(harness_.waitForExit(), 0);
  EXPECT_FALSE(harness_.called("nmcli -t -f GENERAL.STATE"));
  std::string log = harness_.log();
  EXPECT_NE(log.find("Webserver gestartet auf Port " + std::to_string(harness_.port())),
            std::string::npos);
  EXPECT_NE(log.find("Timeout nach 1 Sekunden, beende AP-Modus..."), std::string::npos);
  EXPECT_NE(log.find("Access Point gestoppt"), std::string::npos);
  EXPECT_LT(log.find("Timeout nach"), log.find("Stoppe Access Point..."));
}

TEST_F(Service, SigtermEndsTheSessionCleanly) {
  harness_.start();
  ASSERT_TRUE(harness_.waitForLog("Webserver gestartet"));
  auto page = testing::request(harness_.port(), "GET", "/");
  // The request is retried every 50 ms while its status is 0, up to 100 times.
  for (int i = 0; i < 100 && page.status == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    page = testing::request(harness_.port(), "GET", "/");
  }
  EXPECT_EQ(page.status, 200);
  harness_.signal(SIGTERM);
  EXPECT_EQ(harness_.waitForExit(), 0);
  std::string log = harness_.log();
  EXPECT_NE(log.find("Signal empfangen: terminated, beende..."), std::string::npos);
  EXPECT_NE(log.find("Access Point gestoppt"), std::string::npos);
  EXPECT_EQ(log.find("Webserver Fehler"), std::string::npos);
}

// The failure flag makes the fake hostapd exit 1, and the service exits 1 with that error in the
// log.
TEST_F(Service, AccessPointFailureExitsOne) {
  harness_.failTool("hostapd", 1);
  harness_.start();
  EXPECT_EQ(harness_.waitForExit(), 1);
  EXPECT_NE(
      harness_.log().find(
          "Fehler beim Starten des Access Points: hostapd start fehlgeschlagen: exit status 1"),
      std::string::npos);
}

TEST_F(Service, ServesTheStaticTree) {
  harness_.start();
  ASSERT_TRUE(harness_.waitForLog("Webserver gestartet"));
  testing::RawResponse answer;
  for (int i = 0; i < 100 && answer.status == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    answer = testing::request(harness_.port(), "GET", "/static/templates/default/status.html");
  }
  // The template file is served raw, so its placeholder text is still present.
  EXPECT_EQ(answer.status, 200);
  EXPECT_NE(answer.body.find("{{.Message}}"), std::string::npos);
  harness_.signal(SIGTERM);
  EXPECT_EQ(harness_.waitForExit(), 0);
}

}  // namespace
}  // namespace airlatch
