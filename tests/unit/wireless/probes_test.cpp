/*
 * Tests Probes against a fake runner that returns canned replies and records each command line it
 * is asked to run. It also tests firstIPv4Address on hand-built address lists. The fixture sets
 * APInterface to "wlan0", which appears in every expected command line. Cases cover the link-state
 * fallback from nmcli to wpa_cli, trimming of the current SSID, choosing the first usable wireless
 * saved profile, and the IPv4 selection rules.
 */
#include "wireless/probes.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "support/fake_runner.h"
#include "support/testdata.h"

namespace airlatch {
namespace {

using testing::Reply;

class ProbesTest : public ::testing::Test {
 protected:
  ProbesTest() { config_.APInterface = "wlan0"; }
  Config config_;
  testing::FakeRunner runner_;
  // Members are initialised in declaration order, so probes_ must stay below config_ and runner_,
  // which it is given.
  Probes probes_{config_, runner_};
};

TEST_F(ProbesTest, LinkStateFromNmcliThenWpaCli) {
  struct Case {
    const char* name;
    Reply nmcli;
    Reply wpaCli;
    bool connected;
    // Number of command lines the runner must have recorded: 1 when nmcli's answer settles the
    // state, 2 when the probe fell back to wpa_cli.
    size_t commands;
  } cases[] = {
      {"connected", Reply::ok("GENERAL.STATE:100 (connected)\n"),
       Reply::ok(testing::testdata("scan/wpa_cli_disconnected.txt")), true, 1},
      {"disconnected, wpa_cli not asked", Reply::ok("GENERAL.STATE:30 (disconnected)\n"),
       Reply::ok(testing::testdata("scan/wpa_cli_completed.txt")), false, 1},
      {"NetworkManager down, supplicant completed",
       Reply::exit(8, "Error: NetworkManager is not running."),
       Reply::ok(testing::testdata("scan/wpa_cli_completed.txt")), true, 2},
      {"NetworkManager down, supplicant disconnected", Reply::missing("nmcli"),
       Reply::ok(testing::testdata("scan/wpa_cli_disconnected.txt")), false, 2},
      {"both fail", Reply::missing("nmcli"), Reply::exit(255, "wpa_state=COMPLETED"), false, 2},
  };
  // A clean nmcli "disconnected" is final even though wpa_cli would say COMPLETED, and a failing
  // wpa_cli is not believed even though its output contains wpa_state=COMPLETED.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh runner per case keeps lines() limited to this case's commands.
    testing::FakeRunner runner;
    runner.on("nmcli", c.nmcli).on("wpa_cli", c.wpaCli);
    Probes probes(config_, runner);
    EXPECT_EQ(probes.isWifiConnected(), c.connected);
    auto lines = runner.lines();
    ASSERT_EQ(lines.size(), c.commands);
    EXPECT_EQ(lines[0], "nmcli -t -f GENERAL.STATE device show wlan0");
    if (c.commands == 2) {
      EXPECT_EQ(lines[1], "wpa_cli -i wlan0 status");
    }
  }
}

TEST_F(ProbesTest, CurrentSSIDIsTrimmedAndEmptyOnFailure) {
  // The three replies serve the three calls in turn: a name with its newline trimmed, a lone
  // newline giving "", then a failure giving "".
  runner_.on("iwgetid", std::vector{Reply::ok("Café Net\n"), Reply::ok("\n"), Reply::exit(255)});
  EXPECT_EQ(probes_.getCurrentSSID(), "Café Net");
  EXPECT_EQ(probes_.getCurrentSSID(), "");
  EXPECT_EQ(probes_.getCurrentSSID(), "");
  EXPECT_EQ(runner_.lines()[0], "iwgetid -r wlan0");
}

TEST_F(ProbesTest, SavedProfileName) {
  // Backslash escapes from nmcli's terse output are kept as they are. Non-wireless lines and lines
  // without a colon are skipped. An empty name is passed over, and spaces around the fields are
  // trimmed ("  Next : 802-11-wireless " gives "Next"). Output from a failed nmcli is ignored.
  struct Case {
    const char* name;
    Reply listing;
    std::string expected;
  } cases[] = {
      {"capture keeps escapes", Reply::ok(testing::testdata("scan/nmcli_connections.txt")),
       "Cafe\\: Gäste\\\\net"},
      {"ethernet first", Reply::ok("Wired connection 1:802-3-ethernet\nHome:802-11-wireless\n"),
       "Home"},
      {"empty wireless name skipped", Reply::ok(":802-11-wireless\n  Next : 802-11-wireless \n"),
       "Next"},
      {"no wireless", Reply::ok("lo:loopback\nnocolon\n"), ""},
      {"nmcli fails", Reply::exit(8, "Home:802-11-wireless"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeRunner runner;
    runner.on("nmcli", c.listing);
    Probes probes(config_, runner);
    EXPECT_EQ(probes.getSavedWifiConnectionName(), c.expected);
    EXPECT_EQ(runner.lines(), std::vector<std::string>{"nmcli -t -f NAME,TYPE connection show"});
  }
}

// prefix defaults to true; the "without prefix skipped" case shows that firstIPv4Address passes
// over entries whose flag is false.
InterfaceAddress v4(const char* text, bool prefix = true) {
  in_addr address{};
  ::inet_pton(AF_INET, text, &address);
  return {address, prefix};
}
InterfaceAddress v6(const char* text, bool prefix = true) {
  in6_addr address{};
  ::inet_pton(AF_INET6, text, &address);
  return {address, prefix};
}

TEST(FirstIPv4Address, SelectionRules) {
  struct Case {
    const char* name;
    std::vector<InterfaceAddress> addresses;
    std::string expected;
  } cases[] = {
      {"plain", {v4("192.168.1.23")}, "192.168.1.23"},
      {"only IPv6", {v6("fe80::1"), v6("2001:db8::5")}, ""},
      {"only loopback", {v4("127.0.0.1"), v6("::1")}, ""},
      {"mapped IPv6 counts", {v6("fe80::1"), v6("::ffff:10.0.0.7")}, "10.0.0.7"},
      {"without prefix skipped", {v4("10.0.0.1", false), v4("10.0.0.2")}, "10.0.0.2"},
      {"first one wins", {v4("10.0.0.3"), v4("10.0.0.4")}, "10.0.0.3"},
      {"none", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(firstIPv4Address(c.addresses), c.expected);
  }
}

TEST(ProbesSystem, LoopbackInterfaceHasNoAddressToReport) {
  Config config;
  config.APInterface = "lo";
  testing::FakeRunner runner;
  // The runner has no replies set up; both a loopback-only interface and one that does not exist
  // must yield "".
  EXPECT_EQ(Probes(config, runner).getIPAddress(), "");
  config.APInterface = "no-such-interface";
  EXPECT_EQ(Probes(config, runner).getIPAddress(), "");
}

}  // namespace
}  // namespace airlatch
