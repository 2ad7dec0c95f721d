#pragma once
// Parsers for the scan output of iwlist, iw and nmcli's terse list. They never fail: lines
// that match no rule are ignored, a record without a name (or with a name of zero bytes
// only, a hidden network) is dropped, and only the first record of a name is kept (later
// ones are dropped whatever their signal). Names come out as the network's own bytes, with
// the tools' escapes undone.

#include <string_view>

#include "wireless/wifi_network.h"

namespace airlatch {

/// `iwlist <iface> scan`: cells start at "Cell ", names come from "ESSID:" (the outer pair
/// of quotes removed, "\xHH" decoded), Signal from "Signal level=" / "Signal level:", Security WPA2
/// > WPA > WEP.
NetworkList parseIwlistOutput(std::string_view output, SeenSSIDs& seen);

/// `iw dev <iface> scan`: records start at "BSS ", "SSID:" ("\xHH" decoded) and "signal:",
/// any line with WPA or RSN marks WPA2.
NetworkList parseIwOutput(std::string_view output, SeenSSIDs& seen);

/// `nmcli -t -f SSID,SIGNAL,SECURITY device wifi list`: fields split at unescaped colons,
/// "\:" and "\\\\" read as the characters; Signal gets "%" appended.
NetworkList parseNmcliTerse(std::string_view output, SeenSSIDs& seen);

}  // namespace airlatch
