#pragma once
// Every nmcli command the service runs, built in one place. Profile names and SSIDs are
// always data: where a command names a profile, nmcli's "id" selector stands before the
// name, so a network called "id", "uuid", "help" or "--ask" is never read as a keyword or
// an option.

#include <string>
#include <vector>

#include "base/command_runner.h"

namespace airlatch::nmcli {

/// `nmcli -t -f GENERAL.STATE device show <iface>`
Command deviceState(const std::string& iface);
/// `nmcli -t -f NAME,TYPE connection show`
Command listProfilesWithType();
/// `nmcli -t -f NAME connection show`
Command listProfileNames();
/// `nmcli -t -f SSID,SIGNAL,SECURITY device wifi list --rescan yes`
Command scanList();
/// `nmcli radio wifi on`
Command radioOn();
/// `nmcli device disconnect <iface>`
Command disconnectDevice(const std::string& iface);
/// `nmcli device set <iface> managed yes|no`
Command setManaged(const std::string& iface, bool managed);
/// `nmcli device status`
Command deviceStatus();
/// `nmcli device wifi rescan ifname <iface>`
Command rescan(const std::string& iface);
/// `nmcli device wifi list ifname <iface>`
Command listNetworks(const std::string& iface);
/// `nmcli connection modify id <ssid> wifi-sec.psk <passphrase> connection.autoconnect yes
/// connection.autoconnect-priority 100`
Command updatePassphrase(const std::string& ssid, const std::string& passphrase);
/// `nmcli connection delete id <ssid>`
Command deleteProfile(const std::string& ssid);
/// `nmcli connection add type wifi con-name <ssid> ifname <iface> ssid <ssid>
/// wifi-sec.key-mgmt wpa-psk wifi-sec.psk <passphrase> connection.autoconnect yes
/// connection.autoconnect-priority 100`
Command addProfile(const std::string& ssid, const std::string& iface,
                   const std::string& passphrase);
/// `nmcli connection up id <name>`
Command activateProfile(const std::string& name);
/// `nmcli --wait 15 device wifi connect <ssid> password <passphrase>`. This command has no
/// selector for its SSID: check readsAsOption() first.
Command connectDirect(const std::string& ssid, const std::string& passphrase);

/// Whether nmcli would take this word, standing where a value belongs, for an option (it
/// begins with a dash, like --ask) or a help request ("help" or a beginning of it).
bool readsAsOption(const std::string& word);
/// `nmcli connection modify id <ssid> connection.autoconnect yes
/// connection.autoconnect-priority 100`
Command enableAutoconnect(const std::string& ssid);

}  // namespace airlatch::nmcli
