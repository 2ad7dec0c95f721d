/*
 * Checks that the nmcli command builders produce exact argument vectors, with every profile name
 * placed behind the "id" selector so that names looking like nmcli keywords or options stay names.
 * A further test runs the real nmcli binary with its system bus redirected to a path that does not
 * exist. It shows that a bare help word prints usage, while the same word behind "id" does not.
 */
#include "wireless/nmcli.h"

#include <gtest/gtest.h>

#include "base/command_runner.h"

namespace airlatch {
namespace {

using Args = std::vector<std::string>;

TEST(Nmcli, ProfileNamesFollowTheIdSelector) {
  // The names mix nmcli keywords, option-like strings, an empty string and one with a space and a
  // colon; each must come back unchanged as the argument right after "id".
  for (std::string name : {"Home", "id", "uuid", "path", "help", "--ask", "-h", "", "a b:c"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(nmcli::activateProfile(name).args, (Args{"connection", "up", "id", name}));
    EXPECT_EQ(nmcli::deleteProfile(name).args, (Args{"connection", "delete", "id", name}));
    EXPECT_EQ(nmcli::enableAutoconnect(name).args,
              (Args{"connection", "modify", "id", name, "connection.autoconnect", "yes",
                    "connection.autoconnect-priority", "100"}));
    EXPECT_EQ(nmcli::updatePassphrase(name, "pw").args,
              (Args{"connection", "modify", "id", name, "wifi-sec.psk", "pw",
                    "connection.autoconnect", "yes", "connection.autoconnect-priority", "100"}));
  }
}

TEST(Nmcli, AddProfileHasEighteenArgumentsInOrder) {
  // The name fills both con-name and ssid, and the passphrase with a space stays a single vector
  // element.
  EXPECT_EQ(nmcli::addProfile("My Net", "wlan0", "secret pass").args,
            (Args{"connection", "add", "type", "wifi", "con-name", "My Net", "ifname", "wlan0",
                  "ssid", "My Net", "wifi-sec.key-mgmt", "wpa-psk", "wifi-sec.psk", "secret pass",
                  "connection.autoconnect", "yes", "connection.autoconnect-priority", "100"}));
  // connectDirect uses no "id" selector and puts "--wait 15" ahead of the device subcommand.
  EXPECT_EQ(nmcli::connectDirect("Net", "pw").args,
            (Args{"--wait", "15", "device", "wifi", "connect", "Net", "password", "pw"}));
}

// The real nmcli, pointed at a system bus that does not exist so that no NetworkManager of
// this machine is ever asked: a bare help word after "connection up" prints the usage and
// exits 0 without connecting anything; behind "id" it is a profile name.
CommandResult runIsolated(Command command) {
  // Combined capture lets the checks below search stdout and stderr together for "Usage:".
  command.capture = Capture::kCombined;
  command.extraEnv = {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/airlatch-test-bus"};
  ProcessRunner runner;
  return runner.run(command);
}

TEST(Nmcli, RealNmcliReadsHelpWordsBehindIdAsNames) {
  // Control case: without "id" the help word is read as a request for usage and the command exits
  // 0.
  auto bare = runIsolated(makeCommand("nmcli", {"connection", "up", "help"}));
  EXPECT_TRUE(bare.status.isOk());
  EXPECT_NE(bare.output.find("Usage: nmcli connection up"), std::string::npos);

  for (std::string name : {"help", "--help", "-h", "id", "--ask"}) {
    SCOPED_TRACE(name);
    auto guarded = runIsolated(nmcli::activateProfile(name));
    EXPECT_EQ(guarded.output.find("Usage:"), std::string::npos) << guarded.output;
    // Behind "id" the word is taken as a profile name, so with no reachable bus the command must
    // fail.
    EXPECT_TRUE(guarded.status.failed());
    // For delete only the absence of usage text is asserted, not the exit status.
    auto removed = runIsolated(nmcli::deleteProfile(name));
    EXPECT_EQ(removed.output.find("Usage:"), std::string::npos);
  }
}

}  // namespace
}  // namespace airlatch
