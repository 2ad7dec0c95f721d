/*
 * Drives LinkMonitor's monitor and reconnect-only loops on a FakeClock that the FakeRunner also
 * advances, so timing is asserted as the fake times at which commands ran. Probes and Scanner
 * share the fixture's config and runner, and a keep-running predicate ends the loops once the
 * clock passes a chosen time. Monitor mode checks the link every 30 s and, after a loss with a
 * remembered network, retries on a 15 s tick. Reconnect-only mode retries the given network on
 * each tick and switches to monitor mode once reconnected.
 */
#include "app/link_monitor.h"

#include <gtest/gtest.h>

#include "support/fake_clock.h"
#include "support/fake_runner.h"
#include "support/log_capture.h"

namespace airlatch {
namespace {

using std::chrono::seconds;
using testing::Reply;
using Times = std::vector<Clock::Duration>;

constexpr const char* kConnected = "GENERAL.STATE:100 (connected)\n";
constexpr const char* kDisconnected = "GENERAL.STATE:30 (disconnected)\n";
constexpr const char* kHomeInRange = "Cell 01\nESSID:\"Home\"\n";

// Runs the loops on a fake clock until `until` has passed.
class LinkMonitorTest : public ::testing::Test {
 protected:
  LinkMonitorTest() { config_.APInterface = "wlan0"; }

  // The predicate lets a loop continue while elapsed time is below `until`.
  LinkMonitor monitorUntil(Clock::Duration until) {
    return LinkMonitor(probes_, scanner_, runner_, clock_,
                       [this, until] { return clock_.elapsed() < until; });
  }

  Config config_;
  testing::FakeClock clock_;
  testing::FakeRunner runner_{&clock_};
  Probes probes_{config_, runner_};
  Scanner scanner_{config_, runner_};
  testing::LogCapture log_;
};

// At 60 s the predicate still holds with `until` at 61 s, so one more 30 s wait and check follow,
// giving checks at 30, 60 and 90 s.
TEST_F(LinkMonitorTest, FirstCheckComesAfterThirtySeconds) {
  runner_.on("nmcli -t -f GENERAL.STATE", Reply::ok(kConnected));
  runner_.on("iwgetid", Reply::ok("Home\n"));
  monitorUntil(seconds(61)).runMonitorMode();
  EXPECT_EQ(runner_.timesOf("nmcli -t -f GENERAL.STATE"),
            (Times{seconds(30), seconds(60), seconds(90)}));
  EXPECT_EQ(log_.lines(),
            std::vector<std::string>{"Monitor-Modus aktiv - überwache WLAN-Verbindung (kein AP bei "
                                     "Abbruch, nur Reconnect-Scan alle 15 s)"});
}

// When the probes give no network name, a loss is only logged and no scan is made.
TEST_F(LinkMonitorTest, LossWithoutRememberedNetworkOnlyLogs) {
  runner_.on("nmcli -t -f GENERAL.STATE", Reply::ok(kDisconnected));
  runner_.on("wpa_cli", Reply::ok("wpa_state=DISCONNECTED"));
  monitorUntil(seconds(31)).runMonitorMode();
  EXPECT_TRUE(log_.has(
      "WLAN-Verbindung verloren, noch kein gespeichertes WLAN – warte auf nächsten Check."));
  EXPECT_TRUE(runner_.timesOf("iwlist").empty());
}

TEST_F(LinkMonitorTest, LossRetriesAtOnceThenOnTicks) {
  runner_.on("nmcli -t -f GENERAL.STATE",
             std::vector{Reply::ok(kConnected), Reply::ok(kDisconnected), Reply::ok(kConnected)});
  runner_.on("iwgetid", Reply::ok("Home\n"));
  runner_.on("iwlist", Reply::ok(kHomeInRange));
  runner_.on("nmcli connection up id Home",
             std::vector{Reply::exit(4, "Error: Connection activation failed.\n"), Reply::exit(4),
                         Reply::ok()});
  monitorUntil(seconds(91)).runMonitorMode();

  // Ticks at 15, 30, 45 and 60 s fell due during the sleeps: one is pending at the loss,
  // so the second attempt follows the first at once; the third waits for the next tick.
  EXPECT_EQ(runner_.timesOf("nmcli connection up"), (Times{seconds(60), seconds(60), seconds(75)}));
  // The third check comes at 105 s, 30 s after the successful reconnect at 75 s, because the
  // monitor wait starts over after reconnecting.
  EXPECT_EQ(runner_.timesOf("nmcli -t -f GENERAL.STATE"),
            (Times{seconds(30), seconds(60), seconds(105)}));
  EXPECT_TRUE(log_.has("WLAN-Verbindung verloren, suche alle 15 s nach \"Home\"..."));
  EXPECT_TRUE(
      log_.has("Wiederverbindung mit \"Home\" fehlgeschlagen: exit status 4 - Error: "
               "Connection activation failed."));
  EXPECT_TRUE(log_.has("Wieder verbunden mit \"Home\"."));
  EXPECT_EQ(log_.lines().back(), "Monitor-Modus aktiv");
}

// Both probes for the current network name fail while the link is up, so no network is remembered
// and the later loss behaves like the case above.
TEST_F(LinkMonitorTest, FailingSSIDProbeForgetsTheNetwork) {
  runner_.on("nmcli -t -f GENERAL.STATE",
             std::vector{Reply::ok(kConnected), Reply::ok(kDisconnected)});
  runner_.on("iwgetid", Reply::exit(255));
  runner_.on("wpa_cli", Reply::exit(255));
  monitorUntil(seconds(61)).runMonitorMode();
  EXPECT_TRUE(log_.has(
      "WLAN-Verbindung verloren, noch kein gespeichertes WLAN – warte auf nächsten Check."));
  EXPECT_TRUE(runner_.timesOf("iwlist").empty());
}

TEST_F(LinkMonitorTest, ReconnectOnlyWithEmptyNameReturnsAtOnce) {
  // An empty name ends reconnect-only mode before any command or wait, so the clock stays at zero.
  monitorUntil(seconds(1000)).runReconnectOnlyMode("");
  EXPECT_EQ(log_.lines(),
            std::vector<std::string>{"Reconnect-Modus: keine gespeicherte SSID, beende."});
  EXPECT_TRUE(runner_.lines().empty());
  EXPECT_EQ(clock_.elapsed(), seconds(0));
}

TEST_F(LinkMonitorTest, ReconnectOnlyRetriesPerTickThenMonitors) {
  // At 0 s iwlist lists only "Other" and the iw fallback fails, so no attempt is made. At 15 and
  // 30 s "Home" is found; the first attempt fails and the second succeeds.
  runner_.on("iwlist", std::vector{Reply::ok("Cell 01\nESSID:\"Other\""), Reply::ok(kHomeInRange)});
  runner_.on("iw ", Reply::exit(161));
  runner_.on("nmcli connection up id Home", std::vector{Reply::exit(4), Reply::ok()});
  runner_.on("nmcli -t -f GENERAL.STATE", Reply::ok(kConnected));
  monitorUntil(seconds(40)).runReconnectOnlyMode("Home");

  EXPECT_EQ(runner_.timesOf("iwlist"), (Times{seconds(0), seconds(15), seconds(30)}));
  EXPECT_EQ(runner_.timesOf("nmcli connection up"), (Times{seconds(15), seconds(30)}));
  EXPECT_TRUE(log_.has("Wieder verbunden – wechsle in Monitor-Modus."));
  // Monitor mode starts fresh: its first check comes 30 s after the hand-over.
  EXPECT_EQ(runner_.timesOf("nmcli -t -f GENERAL.STATE"), (Times{seconds(60)}));
}

TEST_F(LinkMonitorTest, SlowAttemptLeavesATickPending) {
  runner_.on("iwlist", Reply::ok(kHomeInRange));
  Reply slowFailure = Reply::killedAtDeadline("");
  // takes makes the fake runner advance the clock by 20 s for each such attempt.
  slowFailure.takes = seconds(20);
  runner_.on("nmcli connection up id Home", std::vector{slowFailure, slowFailure, Reply::ok()});
  monitorUntil(seconds(50)).runReconnectOnlyMode("Home");
  // Each 20 s attempt outlasts the 15 s period, so the next one starts at once.
  EXPECT_EQ(runner_.timesOf("nmcli connection up"), (Times{seconds(0), seconds(20), seconds(40)}));
}

TEST_F(LinkMonitorTest, AttemptCommandAndLogs) {
  // With `until` at 0 the loops never run, so a single attempt is called directly. It scans first,
  // then runs nmcli with a 20 s deadline, and logs a failure with the exit status and trimmed
  // output.
  LinkMonitor monitor = monitorUntil(seconds(0));
  runner_.on("iwlist", Reply::ok(kHomeInRange));
  runner_.on("nmcli connection up", Reply::exit(10, "  Error: unknown connection 'Home'.\n"));
  EXPECT_FALSE(monitor.reconnectToSavedWifiWithoutAP("Home"));
  auto calls = runner_.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].args, (std::vector<std::string>{"connection", "up", "id", "Home"}));
  EXPECT_EQ(calls[1].deadline, std::chrono::milliseconds(20000));
  EXPECT_EQ(log_.lines(),
            std::vector<std::string>{"Wiederverbindung mit \"Home\" fehlgeschlagen: "
                                     "exit status 10 - Error: unknown connection 'Home'."});

  runner_.clearCalls();
  EXPECT_FALSE(monitor.reconnectToSavedWifiWithoutAP("home"));  // not in range: silent
  // An empty name returns false without running any command.
  EXPECT_FALSE(monitor.reconnectToSavedWifiWithoutAP(""));
  EXPECT_EQ(runner_.lines(), (std::vector<std::string>{"iwlist wlan0 scan", "iw dev wlan0 scan"}));
  EXPECT_EQ(log_.lines().size(), 1u);
}

}  // namespace
}  // namespace airlatch
