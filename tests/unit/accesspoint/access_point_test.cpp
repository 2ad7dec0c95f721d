/*
 * Tests AccessPoint against a fake runner and a fake clock, so every command becomes a recorded
 * line and every sleep becomes a recorded duration with no real wait. The fixture creates the
 * AccessPoint lazily on the first accessPoint() call, so a test may change config_ or files_
 * before that. The scanner, the handover and the access point share one runner, clock and config,
 * so a test can check the whole command sequence across them. runner_.on sets a canned Reply for
 * commands beginning with given text, and LogCapture lets the tests compare log lines exactly.
 */
#include "accesspoint/access_point.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/files.h"
#include "support/fake_clock.h"
#include "support/fake_runner.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace airlatch {
namespace {

using std::chrono::milliseconds;
using testing::Reply;
using Lines = std::vector<std::string>;

// Two scan cells: the first has a WPA2 entry, and the second has none.
constexpr const char* kTwoNetworks =
    "Cell 01\nESSID:\"Home\"\nSignal level=-50 dBm\nIE: WPA2\n"
    "Cell 02\nESSID:\"Cafe\"\nSignal level=-70 dBm\n";

class AccessPointTest : public ::testing::Test {
 protected:
  AccessPointTest() {
    config_ = defaultConfig();
    // A distinctive password lets tests find it in hostapd.conf and show that it is absent from
    // every log line.
    config_.APPassword = "secret@1234";
    files_.hostapdConf = dir_.file("hostapd.conf");
    files_.dnsmasqConf = dir_.file("dnsmasq.conf");
  }

  AccessPoint& accessPoint() {
    if (!accessPoint_) {
      accessPoint_ = std::make_unique<AccessPoint>(config_, runner_, clock_, scanner_, handover_,
                                                   cache_, files_);
    }
    return *accessPoint_;
  }

  testing::TempDir dir_;
  Config config_;
  AccessPointFiles files_;
  testing::FakeClock clock_;
  // Members are initialised in declaration order, so clock_ and config_ must be declared before
  // the runner, scanner and handover that take them.
  testing::FakeRunner runner_{&clock_};
  Scanner scanner_{config_, runner_};
  InterfaceHandover handover_{config_, runner_, clock_};
  NetworkCache cache_;
  testing::LogCapture log_;
  std::unique_ptr<AccessPoint> accessPoint_;
};

TEST_F(AccessPointTest, StartRunsEveryStepInOrder) {
  runner_.on("iwlist", Reply::ok(kTwoNetworks));
  ASSERT_TRUE(accessPoint().startAccessPoint().isOk());
  // The expected order is: radio on, scan, hand the interface over from NetworkManager, stop old
  // daemons, set the address, then start hostapd and dnsmasq from files_.
  EXPECT_EQ(runner_.lines(),
            (Lines{"nmcli radio wifi on", "iwlist wlan0 scan", "nmcli device disconnect wlan0",
                   "nmcli device set wlan0 managed no", "pkill -f wpa_supplicant.*wlan0",
                   "systemctl stop hostapd", "systemctl stop dnsmasq", "pkill hostapd",
                   "pkill -f dnsmasq.*tmp", "ip addr flush dev wlan0",
                   "ip addr add 192.168.4.1/24 dev wlan0", "ip link set wlan0 up",
                   "hostapd -B " + files_.hostapdConf, "dnsmasq -C " + files_.dnsmasqConf}));
  EXPECT_EQ(clock_.sleeps(), (std::vector<Clock::Duration>{milliseconds(500), milliseconds(500),
                                                           milliseconds(1000)}));
  EXPECT_EQ(log_.lines(), (Lines{"Starte Access Point: Orvo-Display-Setup",
                                 "WLAN-Funk aktiviert (nmcli radio wifi on)",
                                 "Scanne verfügbare Netzwerke vor AP-Start...",
                                 "Scanne Netzwerke mit iwlist...", "iwlist fand 2 Netzwerke",
                                 "Gefunden: 2 Netzwerke", "Deaktiviere NetworkManager für wlan0",
                                 "Access Point gestartet auf Orvo-Display-Setup (IP: 192.168.4.1)",
                                 "Web-Interface: http://192.168.4.1:80"}));
  EXPECT_TRUE(cache_.apActive());
  EXPECT_EQ(cache_.networks().size(), 2u);
  EXPECT_EQ(files::readWhole(files_.hostapdConf).value().find("wpa_passphrase=secret@1234\n") !=
                std::string::npos,
            true);
  for (const auto& line : log_.lines()) EXPECT_EQ(line.find("secret@1234"), std::string::npos);
}

TEST_F(AccessPointTest, RadioFailureFallsBackToRfkill) {
  runner_.on("nmcli radio", Reply::missing("nmcli"));
  ASSERT_TRUE(accessPoint().startAccessPoint().isOk());
  // The missing nmcli makes the fallback rfkill the second command, right after the failed radio
  // call.
  EXPECT_EQ(runner_.lines()[1], "rfkill unblock wifi");
  EXPECT_TRUE(
      log_.has("Hinweis: nmcli radio wifi on fehlgeschlagen (exec: \"nmcli\": executable "
               "file not found in $PATH), versuche rfkill..."));
}

TEST_F(AccessPointTest, HostapdFailureStopsBeforeDnsmasq) {
  runner_.on("iwlist", Reply::ok(kTwoNetworks));
  runner_.on("hostapd", Reply::exit(1, "Failed to initialize driver 'nl80211'\n"));
  Status status = accessPoint().startAccessPoint();
  EXPECT_EQ(
      status.text(),
      "hostapd start fehlgeschlagen: exit status 1 - Failed to initialize driver 'nl80211'\n");
  // The run stops at hostapd: no dnsmasq line follows, the active flag stays false, and the
  // scanned list stays in the cache.
  EXPECT_EQ(runner_.lines().back(), "hostapd -B " + files_.hostapdConf);
  EXPECT_FALSE(cache_.apActive());
  EXPECT_EQ(cache_.networks().size(), 2u);  // the scan is kept
}

TEST_F(AccessPointTest, DnsmasqAlreadyRunningCountsAsSuccess) {
  // A dnsmasq failure whose output says it is already running counts as success. Any other failure
  // is returned as an error and leaves the flag false.
  runner_.on("dnsmasq",
             Reply::exit(2, "dnsmasq: failed to create listening socket: already running?"));
  EXPECT_TRUE(accessPoint().startAccessPoint().isOk());
  EXPECT_TRUE(cache_.apActive());

  runner_.on("dnsmasq", Reply::exit(3, "dnsmasq: bad option at line 2"));
  // The flag is reset first, so the second run shows that the failure does not set it.
  cache_.setAPActive(false);
  EXPECT_EQ(accessPoint().startAccessPoint().text(),
            "dnsmasq start fehlgeschlagen: exit status 3 - dnsmasq: bad option at line 2");
  EXPECT_FALSE(cache_.apActive());
}

TEST_F(AccessPointTest, UnwritableFileIsAnErrorAndNoDaemonStarts) {
  files_.hostapdConf = dir_.file("missing/hostapd.conf");
  Status status = accessPoint().startAccessPoint();
  EXPECT_EQ(status.text().rfind("konnte hostapd.conf nicht schreiben: open ", 0), 0u);
  // rfind with position 0 returns 0 on a prefix match and npos otherwise, so this checks that no
  // line starts the daemon.
  for (const auto& line : runner_.lines())
    EXPECT_EQ(line.rfind("hostapd -B", 0), std::string::npos);
}

TEST_F(AccessPointTest, StartReplacesTheCacheEvenWithAnEmptyScan) {
  cache_.storeNetworks({{"Old", "1", ""}});
  // With an empty final scan source, the stored "Old" list is still replaced by the empty result.
  runner_.on("nmcli -t", Reply::ok(""));
  ASSERT_TRUE(accessPoint().startAccessPoint().isOk());
  EXPECT_TRUE(cache_.networks().empty());
}

TEST_F(AccessPointTest, StopRunsTheSameStepsAlways) {
  cache_.setAPActive(true);
  cache_.storeNetworks({{"Home", "-50", ""}});
  accessPoint().stopAccessPoint();
  // Stop issues the same commands whatever the flag was. It clears the flag but keeps the cached
  // networks.
  EXPECT_EQ(runner_.lines(), (Lines{"pkill -f hostapd", "pkill -f dnsmasq.*tmp",
                                    "ip addr flush dev wlan0", "ip link set wlan0 down",
                                    "ip link set wlan0 up", "nmcli device set wlan0 managed yes"}));
  EXPECT_EQ(log_.lines(), (Lines{"Stoppe Access Point...", "Aktiviere NetworkManager für wlan0",
                                 "Access Point gestoppt"}));
  EXPECT_FALSE(cache_.apActive());
  EXPECT_EQ(cache_.networks().size(), 1u);
}

TEST_F(AccessPointTest, GetNetworksServesTheCacheOnlyWhileActiveAndFilled) {
  runner_.on("iwlist", Reply::ok("Cell 01\nESSID:\"Live\""));
  struct Case {
    const char* name;
    bool active;
    NetworkList cached;
    std::string first;
    bool scans;
  } cases[] = {
      {"active with list", true, {{"Cached", "", ""}}, "Cached", false},
      {"active but empty", true, {}, "Live", true},
      {"not active", false, {{"Cached", "", ""}}, "Live", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    runner_.clearCalls();
    cache_.setAPActive(c.active);
    cache_.storeNetworks(c.cached);
    // The cache is used only when the AP is active and the cache is not empty. Otherwise the live
    // scan is returned without being stored, so the cache stays as set.
    NetworkList networks = accessPoint().getNetworks();
    ASSERT_FALSE(networks.empty());
    EXPECT_EQ(networks[0].SSID, c.first);
    EXPECT_EQ(runner_.lines().empty(), !c.scans);
    EXPECT_EQ(cache_.networks(), c.cached);  // a live scan is never stored
  }
  // Only the first case logs the cache use.
  EXPECT_TRUE(log_.has("Verwende 1 gecachte Netzwerke (AP-Modus aktiv)"));
}

TEST_F(AccessPointTest, RescanWithoutAccessPointOnlyScansAndStores) {
  runner_.on("iwlist", Reply::ok(kTwoNetworks));
  EXPECT_EQ(accessPoint().rescanNetworks().size(), 2u);
  // Without an active AP, a rescan is a single scan whose result is stored.
  EXPECT_EQ(runner_.lines(), Lines{"iwlist wlan0 scan"});
  EXPECT_EQ(cache_.networks().size(), 2u);
}

TEST_F(AccessPointTest, RescanWhileActiveRestartsTheDaemonsFromTheSameFiles) {
  cache_.setAPActive(true);
  cache_.storeNetworks({{"Old", "", ""}});
  runner_.on("nmcli -t", Reply::ok(""));
  runner_.on("hostapd", Reply::exit(1, "boom"));
  runner_.on("dnsmasq", Reply::exit(2, "already running"));
  EXPECT_TRUE(accessPoint().rescanNetworks().empty());
  // While active, the rescan stops the daemons, cycles the link, falls back through iwlist, iw and
  // nmcli, and restarts the daemons from the existing files. It does no NetworkManager handover
  // and writes no files.
  EXPECT_EQ(runner_.lines(),
            (Lines{"pkill -f hostapd", "pkill -f dnsmasq.*tmp", "ip link set wlan0 down",
                   "ip link set wlan0 up", "iwlist wlan0 scan", "iw dev wlan0 scan",
                   "nmcli -t -f SSID,SIGNAL,SECURITY device wifi list --rescan yes",
                   "ip addr flush dev wlan0", "ip addr add 192.168.4.1/24 dev wlan0",
                   "ip link set wlan0 up", "hostapd -B " + files_.hostapdConf,
                   "dnsmasq -C " + files_.dnsmasqConf}));
  EXPECT_EQ(clock_.sleeps(), (std::vector<Clock::Duration>{milliseconds(500), milliseconds(1000)}));
  EXPECT_TRUE(log_.has("Rescan: Stoppe AP kurz für neuen Scan..."));
  EXPECT_TRUE(log_.has("Rescan fand 0 Netzwerke"));
  EXPECT_TRUE(log_.has("Fehler beim Neustarten von hostapd: exit status 1 - boom"));
  // The hostapd error is logged but the rescan goes on. The "already running" reply from dnsmasq
  // is not reported as an error.
  EXPECT_FALSE(log_.mentions("Fehler beim Neustarten von dnsmasq"));
  EXPECT_EQ(log_.lines().back(), "AP nach Rescan wieder gestartet");
  EXPECT_TRUE(cache_.apActive());
  EXPECT_TRUE(cache_.networks().empty());
}

TEST_F(AccessPointTest, OverlappingRescansRunOneAfterTheOther) {
  cache_.setAPActive(true);
  Reply slowScan = Reply::ok(kTwoNetworks);
  // The 20 ms real sleep in the scan widens the window in which the two threads could interleave.
  slowScan.effect = [] { std::this_thread::sleep_for(milliseconds(20)); };
  runner_.on("iwlist", slowScan);
  AccessPoint& shared = accessPoint();
  std::thread first([&] { shared.rescanNetworks(); });
  std::thread second([&] { shared.rescanNetworks(); });
  first.join();
  second.join();
  Lines lines = runner_.lines();
  // Twenty lines in two complete blocks of ten, each with the same first, fifth and last command,
  // show that the second rescan waits for the first to finish.
  ASSERT_EQ(lines.size(), 20u);
  for (size_t block : {0u, 10u}) {
    EXPECT_EQ(lines[block], "pkill -f hostapd");
    EXPECT_EQ(lines[block + 4], "iwlist wlan0 scan");
    EXPECT_EQ(lines[block + 9], "dnsmasq -C " + files_.dnsmasqConf);
  }
}

TEST_F(AccessPointTest, HandoverCommands) {
  // Called directly, disable and enable produce just these commands, two 500 ms sleeps and one log
  // line each.
  handover_.disableNetworkManagerForInterface();
  handover_.enableNetworkManagerForInterface();
  EXPECT_EQ(runner_.lines(),
            (Lines{"nmcli device disconnect wlan0", "nmcli device set wlan0 managed no",
                   "pkill -f wpa_supplicant.*wlan0", "nmcli device set wlan0 managed yes"}));
  EXPECT_EQ(clock_.sleeps(), (std::vector<Clock::Duration>{milliseconds(500), milliseconds(500)}));
  EXPECT_EQ(log_.lines(),
            (Lines{"Deaktiviere NetworkManager für wlan0", "Aktiviere NetworkManager für wlan0"}));
}

}  // namespace
}  // namespace airlatch
