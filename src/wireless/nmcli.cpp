/*
 * Builds each nmcli command line as a Command value for the CommandRunner. Commands default to
 * capturing combined output. Callers that parse the output ask for stdout only, and
 * fire-and-forget commands capture nothing. readsAsOption guards the one command whose SSID stands
 * without a selector.
 */
#include "wireless/nmcli.h"

#include <string_view>

namespace airlatch::nmcli {
namespace {

// Unless a command states otherwise, stdout and stderr are captured together, for example so error
// text can be shown.
Command nmcli(std::vector<std::string> args, Capture capture = Capture::kCombined) {
  return makeCommand("nmcli", std::move(args), capture);
}

}  // namespace

Command deviceState(const std::string& iface) {
  // "-t" gives terse, colon-separated output, which the probes parse line by line.
  return nmcli({"-t", "-f", "GENERAL.STATE", "device", "show", iface}, Capture::kStdout);
}

Command listProfilesWithType() {
  return nmcli({"-t", "-f", "NAME,TYPE", "connection", "show"}, Capture::kStdout);
}

Command listProfileNames() {
  return nmcli({"-t", "-f", "NAME", "connection", "show"}, Capture::kStdout);
}

Command scanList() {
  // "--rescan yes" makes nmcli scan before listing, so this command can take noticeably longer
  // than a plain list.
  return nmcli({"-t", "-f", "SSID,SIGNAL,SECURITY", "device", "wifi", "list", "--rescan", "yes"});
}

Command radioOn() {
  return nmcli({"radio", "wifi", "on"}, Capture::kNothing);
}

Command disconnectDevice(const std::string& iface) {
  return nmcli({"device", "disconnect", iface}, Capture::kNothing);
}

Command setManaged(const std::string& iface, bool managed) {
  return nmcli({"device", "set", iface, "managed", managed ? "yes" : "no"}, Capture::kNothing);
}

Command deviceStatus() {
  return nmcli({"device", "status"});
}

Command rescan(const std::string& iface) {
  return nmcli({"device", "wifi", "rescan", "ifname", iface}, Capture::kNothing);
}

Command listNetworks(const std::string& iface) {
  return nmcli({"device", "wifi", "list", "ifname", iface});
}

Command updatePassphrase(const std::string& ssid, const std::string& passphrase) {
  // Saved profiles get autoconnect with priority 100, so NetworkManager prefers them when several
  // known networks are in range.
  return nmcli({"connection", "modify", "id", ssid, "wifi-sec.psk", passphrase,
                "connection.autoconnect", "yes", "connection.autoconnect-priority", "100"});
}

Command deleteProfile(const std::string& ssid) {
  return nmcli({"connection", "delete", "id", ssid}, Capture::kNothing);
}

Command addProfile(const std::string& ssid, const std::string& iface,
                   const std::string& passphrase) {
  return nmcli({"connection", "add", "type", "wifi", "con-name", ssid, "ifname", iface, "ssid",
                ssid, "wifi-sec.key-mgmt", "wpa-psk", "wifi-sec.psk", passphrase,
                "connection.autoconnect", "yes", "connection.autoconnect-priority", "100"});
}

Command activateProfile(const std::string& name) {
  return nmcli({"connection", "up", "id", name});
}

Command connectDirect(const std::string& ssid, const std::string& passphrase) {
  // "--wait 15" bounds how long nmcli waits for the connection to come up.
  return nmcli({"--wait", "15", "device", "wifi", "connect", ssid, "password", passphrase});
}

bool readsAsOption(const std::string& word) {
  if (word.empty()) return false;
  // For example, "--ask" and "he" read as options, because "help" starts with "he"; "helper" and
  // "" do not.
  return word.front() == '-' || std::string_view("help").starts_with(word);
}

Command enableAutoconnect(const std::string& ssid) {
  return nmcli({"connection", "modify", "id", ssid, "connection.autoconnect", "yes",
                "connection.autoconnect-priority", "100"},
               Capture::kNothing);
}

}  // namespace airlatch::nmcli
