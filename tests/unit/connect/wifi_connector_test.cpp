/*
 * Drives WifiConnector through a FakeRunner that records every command line and answers with
 * scripted replies, and a FakeClock that records sleeps. Each test checks the exact commands,
 * their order and timing, the returned status and the log. connectToWifi goes through nmcli: it
 * puts the device in managed mode, bounces the link, rescans, creates or updates a profile and
 * activates it. On some failures it makes a one-step second attempt and then falls back to
 * wpa_supplicant. connectViaWpaSupplicant writes a configuration file and probes the link on a
 * fixed schedule. Log lines are checked so that they never contain the passphrase.
 */
#include "connect/wifi_connector.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "base/files.h"
#include "support/fake_clock.h"
#include "support/fake_runner.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace airlatch {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::Reply;
using Lines = std::vector<std::string>;

// A distinctive passphrase that expectNoSecretLogged searches for in every captured log line.
constexpr const char* kSecret = "geheim-123";

// A connector with its own runner, for tables whose rows script different answers.
struct Rig {
  // Builds a separate runner and connector for each table row, so that replies scripted for one
  // row cannot answer another. The runner gets the clock cast to FakeClock, so any other Clock
  // would reach it as a null pointer.
  Rig(const Config& config, Clock& clock, const std::string& wpaConf)
      : runner(dynamic_cast<testing::FakeClock*>(&clock)),
        handover(config, runner, clock),
        probes(config, runner),
        connector(config, runner, clock, handover, probes, wpaConf) {}
  // Members are constructed in the order they are declared. handover and probes take runner, and
  // connector takes all three, so this order must stay.
  testing::FakeRunner runner;
  InterfaceHandover handover;
  Probes probes;
  WifiConnector connector;
};

class ConnectorTest : public ::testing::Test {
 protected:
  ConnectorTest() {
    config_ = defaultConfig();
    // The fallback tests look for this value as the country line of the written wpa_supplicant
    // file.
    config_.CountryCode = "DK";
    // The link stays down unless a test says otherwise.
    runner_.on("nmcli -t -f GENERAL.STATE", Reply::ok("GENERAL.STATE:30 (disconnected)\n"));
  }

  Status connect(const std::string& ssid) { return connector_.connectToWifi(ssid, kSecret); }
  // Returns true if any recorded command line starts with prefix. rfind at position 0 tests only
  // the start of the line, never a later match.
  bool ran(const std::string& prefix) {
    for (const auto& line : runner_.lines()) {
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  void expectNoSecretLogged() {
    for (const auto& line : log_.lines()) EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
  }

  // Construction follows this order: dir_ exists before connector_ asks it for the file path, and
  // clock_ exists before runner_ and connector_ take it.
  testing::TempDir dir_;
  Config config_;
  testing::FakeClock clock_;
  testing::FakeRunner runner_{&clock_};
  InterfaceHandover handover_{config_, runner_, clock_};
  Probes probes_{config_, runner_};
  WifiConnector connector_{config_,   runner_, clock_,
                           handover_, probes_, dir_.file("wpa_supplicant.conf")};
  testing::LogCapture log_;
};

TEST_F(ConnectorTest, CreatesActivatesAndSetsAutoconnect) {
  runner_.on("nmcli device status", Reply::ok("DEVICE  TYPE  STATE\nwlan0   wifi  disconnected\n"));
  runner_.on("nmcli connection add", Reply::ok("Connection 'Home' (uuid) successfully added.\n"));
  EXPECT_TRUE(connect("Home").isOk());
  // The full first-attempt path runs through managed mode, the link bounce, the status dump,
  // rescan, the scan list, the profile lookup, profile creation, activation and autoconnect. The
  // passphrase is part of the add command line, so only log lines, not command lines, are checked
  // for it.
  EXPECT_EQ(
      runner_.lines(),
      (Lines{"nmcli device set wlan0 managed yes", "ip link set wlan0 down", "ip link set wlan0 up",
             "nmcli device status", "nmcli device wifi rescan ifname wlan0",
             "nmcli device wifi list ifname wlan0", "nmcli -t -f NAME connection show",
             std::string("nmcli connection add type wifi con-name Home ifname wlan0 ssid Home "
                         "wifi-sec.key-mgmt wpa-psk wifi-sec.psk ") +
                 kSecret + " connection.autoconnect yes connection.autoconnect-priority 100",
             "nmcli connection up id Home",
             "nmcli connection modify id Home connection.autoconnect yes "
             "connection.autoconnect-priority 100"}));
  // Exactly two 500 ms and two 3 s pauses, in this order; this path sleeps no other time.
  EXPECT_EQ(clock_.sleeps(), (std::vector<Clock::Duration>{milliseconds(500), milliseconds(500),
                                                           seconds(3), seconds(3)}));
  // Call 8, counted from zero, is nmcli connection up, and it runs with a 15 s deadline.
  EXPECT_EQ(runner_.calls()[8].deadline, milliseconds(15000));
  EXPECT_TRUE(log_.has("Device Status:\nDEVICE  TYPE  STATE\nwlan0   wifi  disconnected\n"));
  EXPECT_TRUE(
      log_.has("Verbindungsprofil erstellt: Connection 'Home' (uuid) successfully added.\n"));
  EXPECT_TRUE(log_.has("Verbunden mit Home via nmcli"));
  EXPECT_EQ(log_.lines().back(), "autoconnect für 'Home' gesetzt");
  expectNoSecretLogged();
}

TEST_F(ConnectorTest, OutcomesOfBothAttempts) {
  const std::string timeout =
      "Verbindung zu 'Home' fehlgeschlagen: Timeout. Möglicherweise falsches Passwort.";
  const std::string wrong = "falsches Passwort für 'Home'";
  const std::string missing = "Netzwerk 'Home' nicht gefunden";
  const std::string unsupported = "Netzwerk 'Home' unterstützt diesen Sicherheitstyp nicht";
  // Each row scripts the activation reply and the reply to the one-step nmcli --wait 15 device
  // wifi connect, then checks the status text and whether the second attempt and the wpa_cli
  // fallback ran. A killed activation gives the timeout text with no second attempt, even when its
  // output mentions secrets. Secrets, psk, no-secrets or authentication messages give the
  // wrong-password text and win over a missing-network message in the same output.
  struct Case {
    const char* name;
    Reply first;
    Reply second;
    std::string result;  // empty: success
    bool secondRuns;
    bool fallbackRuns;
  } cases[] = {
      {"first succeeds", Reply::ok(), Reply::ok(), "", false, false},
      {"deadline first, before any text",
       Reply::killedAtDeadline("Error: Connection activation failed: Secrets were required"),
       Reply::ok(), timeout, false, false},
      {"secrets required",
       Reply::exit(4,
                   "Error: Connection activation failed: Secrets were required, but not provided"),
       Reply::ok(), wrong, false, false},
      {"psk property", Reply::exit(4, "802-11-wireless-security.psk: property is invalid"),
       Reply::ok(), wrong, false, false},
      {"no secrets", Reply::exit(4, "No secrets"), Reply::ok(), wrong, false, false},
      {"authentication failed", Reply::exit(4, "Authentication failed"), Reply::ok(), wrong, false,
       false},
      {"wrong passphrase before missing network",
       Reply::exit(4, "No network with ssid Home; Authentication failed"), Reply::ok(), wrong,
       false, false},
      {"old spelling of a missing network", Reply::exit(10, "No network with ssid 'Home'"),
       Reply::ok(), missing, false, false},
      {"nmcli 1.42 spelling of a missing network",
       Reply::exit(10, "Error: No network with SSID 'Home' found."), Reply::ok(), missing, false,
       false},
      {"key-mgmt after the first attempt goes on",
       Reply::exit(4, "802-11-wireless-security.key-mgmt: property is missing"), Reply::ok(), "",
       true, false},
      {"key-mgmt after the second attempt", Reply::exit(4, "unknown"),
       Reply::exit(1, "Error: 802-11-wireless-security.key-mgmt: property is missing."),
       unsupported, true, false},
      {"second deadline", Reply::exit(4, ""),
       Reply::killedAtDeadline("Error: Timeout 15 sec expired."), timeout, true, false},
      {"second wrong passphrase", Reply::exit(4, ""), Reply::exit(4, "Secrets were required"),
       wrong, true, false},
      {"second missing network", Reply::exit(4, ""),
       Reply::exit(10, "Error: No network with SSID 'Home' found."), missing, true, false},
      {"unexplained twice", Reply::exit(4, "weird"), Reply::exit(1, "odd"),
       "verbindung zu 'Home' fehlgeschlagen (Timeout nach 15 Sekunden). Möglicherweise falsches "
       "Passwort.",
       true, true},
  };
  // Both spellings of a missing network give the not-found text. A key-mgmt complaint after the
  // first attempt goes on to the second attempt, and after the second it gives the unsupported
  // text. The fallback runs only when both outputs are unexplained.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own Rig on the fixture's clock. GENERAL.STATE is scripted again because
    // the fixture's script applies only to runner_.
    Rig rig(config_, clock_, dir_.file("wpa_supplicant.conf"));
    auto& runner = rig.runner;
    runner.on("nmcli -t -f GENERAL.STATE", Reply::ok("GENERAL.STATE:30 (disconnected)\n"));
    runner.on("nmcli connection up", c.first);
    runner.on("nmcli --wait 15 device wifi connect", c.second);
    Status result = rig.connector.connectToWifi("Home", kSecret);
    EXPECT_EQ(result.text(), c.result);
    Lines lines = runner.lines();
    auto count = [&](const std::string& prefix) {
      return std::count_if(lines.begin(), lines.end(),
                           [&](const auto& l) { return l.rfind(prefix, 0) == 0; });
    };
    // Each command is expected at most once, and comparing the count with 1 turns it into the
    // row's yes or no.
    EXPECT_EQ(count("nmcli --wait 15 device wifi connect") == 1, c.secondRuns);
    EXPECT_EQ(count("wpa_cli -i wlan0 reconfigure") == 1, c.fallbackRuns);
  }
}

TEST_F(ConnectorTest, ProfileLookupIsASubstringTest) {
  // Home is found as part of Home-5G, so the connector takes the update path. The scripted modify
  // failure then makes it delete the profile and add it again, logging the failure with exit
  // status and output.
  runner_.on("nmcli -t -f NAME", Reply::ok("Home-5G\nWired connection 1\n"));
  runner_.on("nmcli connection modify id Home wifi-sec.psk",
             Reply::exit(10, "Error: unknown connection 'Home'."));
  connect("Home");
  EXPECT_TRUE(ran("nmcli connection delete id Home"));
  EXPECT_TRUE(ran("nmcli connection add type wifi con-name Home"));
  EXPECT_TRUE(
      log_.has("Verbindungsprofil 'Home' existiert bereits, aktualisiere Passwort und "
               "autoconnect..."));
  EXPECT_TRUE(
      log_.has("Fehler beim Aktualisieren des Passworts: exit status 10\nOutput: Error: "
               "unknown connection 'Home'."));
  expectNoSecretLogged();
}

TEST_F(ConnectorTest, ExistingProfileIsUpdatedNotRecreated) {
  runner_.on("nmcli -t -f NAME", Reply::ok("Home\n"));
  EXPECT_TRUE(connect("Home").isOk());
  EXPECT_TRUE(ran(std::string("nmcli connection modify id Home wifi-sec.psk ") + kSecret));
  EXPECT_FALSE(ran("nmcli connection add"));
  EXPECT_FALSE(ran("nmcli connection delete"));
  EXPECT_TRUE(log_.has("Verbindungsprofil aktualisiert mit autoconnect=yes"));
}

// An empty SSID is found in any profile list, even an empty one, so the update runs with an empty
// id and leaves two spaces in the command.
TEST_F(ConnectorTest, EmptySSIDAlwaysCountsAsPresent) {
  runner_.on("nmcli -t -f NAME", Reply::ok(""));
  connector_.connectToWifi("", "");
  EXPECT_TRUE(ran("nmcli connection modify id  wifi-sec.psk "));
}

// A failed profile creation is logged with its exit status and output, and activation still goes
// ahead and succeeds.
TEST_F(ConnectorTest, FailedCreateStillActivates) {
  runner_.on("nmcli connection add", Reply::exit(4, "Error: Failed to add 'Home' connection"));
  EXPECT_TRUE(connect("Home").isOk());
  EXPECT_TRUE(
      log_.has("Fehler beim Erstellen der Verbindung: exit status 4\nOutput: Error: "
               "Failed to add 'Home' connection"));
}

// Activation fails with unexplained output but the one-step connect succeeds, so GENERAL.STATE is
// never queried. A failing autoconnect modify after that success does not turn into an error.
TEST_F(ConnectorTest, SuccessNeedsNoProbeAndIgnoresAutoconnectFailure) {
  runner_.on("nmcli connection modify id Home connection.autoconnect", Reply::exit(10));
  runner_.on("nmcli connection up", Reply::exit(4, "odd"));
  runner_.on("nmcli --wait", Reply::ok());
  EXPECT_TRUE(connect("Home").isOk());
  EXPECT_FALSE(ran("nmcli -t -f GENERAL.STATE"));
  EXPECT_TRUE(log_.has("Verbunden mit Home via nmcli (2. Versuch)"));
  EXPECT_TRUE(log_.has("Zweiter Versuch mit device wifi connect..."));
}

// With every nmcli command reported as missing, the connector still attempts activation and
// reaches wpa_cli reconfigure exactly 1 s of fake time later.
TEST_F(ConnectorTest, MissingNmcliReachesTheFallbackOneSecondAfterActivation) {
  runner_.on("nmcli", Reply::missing("nmcli"));
  runner_.on("wpa_cli -i wlan0 status", Reply::ok("wpa_state=SCANNING\n"));
  connect("Home");
  auto activation = runner_.timesOf("nmcli connection up");
  auto reconfigure = runner_.timesOf("wpa_cli -i wlan0 reconfigure");
  ASSERT_EQ(activation.size(), 1u);
  ASSERT_EQ(reconfigure.size(), 1u);
  EXPECT_EQ(reconfigure[0] - activation[0], seconds(1));
}

// SSIDs that look like help words or options never reach the one-step device wifi connect. The
// first attempt still runs, and success comes once GENERAL.STATE reports 100.
TEST_F(ConnectorTest, HelpLikeSSIDsNeverReachTheOneStepConnect) {
  for (std::string ssid : {"help", "h", "--help", "-h", "--ask", "-"}) {
    SCOPED_TRACE(ssid);
    Rig rig(config_, clock_, dir_.file("wpa_supplicant.conf"));
    auto& runner = rig.runner;
    runner.on("nmcli connection up", Reply::exit(4, "odd"));
    runner.on("nmcli -t -f GENERAL.STATE", Reply::ok("GENERAL.STATE:100 (connected)\n"));
    EXPECT_TRUE(rig.connector.connectToWifi(ssid, kSecret).isOk());  // through wpa_supplicant
    for (const auto& line : runner.lines()) {
      EXPECT_EQ(line.find("device wifi connect"), std::string::npos);
    }
    // The SSID stays a single argument after id, whatever it looks like.
    EXPECT_EQ(runner.calls()[8].args, (std::vector<std::string>{"connection", "up", "id", ssid}));
  }
}

// Two threads connect at once while activation sleeps 20 ms of real time. The recorded lines must
// form two whole ten-command blocks, one per call, with nothing interleaved.
TEST_F(ConnectorTest, ConcurrentCallsRunOneAfterTheOther) {
  Reply slow = Reply::ok();
  slow.effect = [] { std::this_thread::sleep_for(milliseconds(20)); };
  runner_.on("nmcli connection up", slow);
  std::thread first([&] { connect("A"); });
  std::thread second([&] { connect("B"); });
  first.join();
  second.join();
  Lines lines = runner_.lines();
  ASSERT_EQ(lines.size(), 20u);
  for (size_t block : {0u, 10u}) {
    EXPECT_EQ(lines[block], "nmcli device set wlan0 managed yes");
    // The SSID is read from each block's activation line, so the test holds whichever thread ran
    // first. The autoconnect line must name the same SSID.
    std::string ssid = lines[block + 8].substr(std::string("nmcli connection up id ").size());
    EXPECT_EQ(lines[block + 9],
              "nmcli connection modify id " + ssid +
                  " connection.autoconnect yes connection.autoconnect-priority 100");
  }
}

// Calls the wpa_supplicant path directly. statusTimes returns the fake times at which wpa_cli
// status ran.
class FallbackTest : public ConnectorTest {
 protected:
  Status fallback() { return connector_.connectViaWpaSupplicant("Home", kSecret); }
  std::vector<Clock::Duration> statusTimes() { return runner_.timesOf("wpa_cli -i wlan0 status"); }
};

TEST_F(FallbackTest, WritesTheFileAndReportsLinkAtFirstProbe) {
  runner_.on("nmcli -t -f GENERAL.STATE", Reply::ok("GENERAL.STATE:100 (connected)\n"));
  EXPECT_TRUE(fallback().isOk());
  EXPECT_EQ(clock_.elapsed(), seconds(1));
  EXPECT_TRUE(statusTimes().empty());
  EXPECT_TRUE(log_.has("Verbunden mit Home via wpa_supplicant"));
  EXPECT_TRUE(ran("nmcli connection modify id Home connection.autoconnect yes"));
  // The link reports connected at the first probe, 1 s in, so no wpa_cli status probe runs. The
  // file gets mode 0600, the country line, and the SSID as hex digits rather than quoted text.
  std::string file = files::readWhole(dir_.file("wpa_supplicant.conf")).value();
  EXPECT_NE(file.find("country=DK\n"), std::string::npos);
  EXPECT_NE(file.find("    ssid=486f6d65\n"), std::string::npos);
  struct stat info {};
  ::stat(dir_.file("wpa_supplicant.conf").c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// An existing file keeps its mode, 0640 here, while its content is replaced completely.
TEST_F(FallbackTest, ExistingFileKeepsItsMode) {
  std::string path =
      dir_.write("wpa_supplicant.conf", "old network\n",
                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                     std::filesystem::perms::group_read);
  runner_.on("nmcli -t -f GENERAL.STATE", Reply::ok("GENERAL.STATE:100 (connected)\n"));
  fallback();
  struct stat info {};
  ::stat(path.c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(files::readWhole(path).value().find("old network"), std::string::npos);
}

// wpa_cli status is first asked at 5 s and then each second. DISCONNECTED seen at 5 and 6 s is
// reported at 7 s. AUTHENTICATING or 4WAY_HANDSHAKE count only from the 10 s probe on, and win
// over DISCONNECTED in the same output. A failing status command is judged only by its printed
// output, and with nothing matching, the result comes at 15 s.
TEST_F(FallbackTest, ProbeSchedule) {
  struct Case {
    const char* name;
    std::vector<Reply> statuses;
    std::string result;
    Clock::Duration decidedAt;
  } cases[] = {
      {"disconnected at 5 and 6 ignored, at 7 reported",
       {Reply::ok("wpa_state=DISCONNECTED")},
       "falsches Passwort für 'Home'",
       seconds(7)},
      {"authenticating from probe 10",
       {Reply::ok("wpa_state=AUTHENTICATING")},
       "falsches Passwort für 'Home' (Authentifizierung fehlgeschlagen)",
       seconds(10)},
      {"handshake from probe 10",
       {Reply::ok("wpa_state=4WAY_HANDSHAKE")},
       "falsches Passwort für 'Home' (Authentifizierung fehlgeschlagen)",
       seconds(10)},
      {"authentication ahead of disconnected",
       {Reply::ok("wpa_state=SCANNING"), Reply::ok("wpa_state=SCANNING"),
        Reply::ok("wpa_state=SCANNING"), Reply::ok("wpa_state=SCANNING"),
        Reply::ok("wpa_state=SCANNING"), Reply::ok("AUTHENTICATING DISCONNECTED")},
       "falsches Passwort für 'Home' (Authentifizierung fehlgeschlagen)",
       seconds(10)},
      {"failed status tested as printed",
       {Reply::exit(255, "")},
       "verbindung zu 'Home' fehlgeschlagen (Timeout nach 15 Sekunden). Möglicherweise falsches "
       "Passwort.",
       seconds(15)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeClock clock;
    // Each row gets its own FakeClock so that decidedAt is measured from zero.
    Rig rig(config_, clock, dir_.file("wpa.conf"));
    auto& runner = rig.runner;
    runner.on("nmcli -t -f GENERAL.STATE", Reply::ok("GENERAL.STATE:30 (disconnected)\n"));
    runner.on("wpa_cli -i wlan0 status", c.statuses);
    EXPECT_EQ(rig.connector.connectViaWpaSupplicant("Home", kSecret).text(), c.result);
    EXPECT_EQ(clock.elapsed(), c.decidedAt);
    auto times = runner.timesOf("wpa_cli -i wlan0 status");
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times.front(), seconds(5));
  }
}

// When the configuration file cannot be opened, the file error is wrapped in the returned text and
// no command runs at all, not even the nmcli steps.
TEST_F(FallbackTest, UnwritableDirectoryRunsNothing) {
  WifiConnector connector(config_, runner_, clock_, handover_, probes_,
                          dir_.file("missing/wpa_supplicant.conf"));
  Status result = connector.connectViaWpaSupplicant("Home", kSecret);
  EXPECT_EQ(result.text(), "konnte wpa_supplicant.conf nicht schreiben: open " +
                               dir_.file("missing/wpa_supplicant.conf") +
                               ": No such file or directory");
  EXPECT_TRUE(runner_.lines().empty());
}

}  // namespace
}  // namespace airlatch
