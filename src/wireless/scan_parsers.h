#pragma once
// Parsers for the scan output of iwlist, iw and nmcli's terse list. They never fail: lines
// that match no rule are ignored, a record without a name is dropped, and only the first
// record of a name is kept (later ones are dropped whatever their signal).

#include <string_view>

#include "wireless/wifi_network.h"

namespace airlatch {

/// `iwlist <iface> scan`: cells start at "Cell ", names come from "ESSID:" (outer quotes
/// removed), Signal from "Signal level=" / "Signal level:", Security WPA2 > WPA > WEP.
NetworkList parseIwlistOutput(std::string_view output, SeenSSIDs& seen);

/// `iw dev <iface> scan`: records start at "BSS ", "SSID:" and "signal:" lines as printed,
/// any line with WPA or RSN marks WPA2.
NetworkList parseIwOutput(std::string_view output, SeenSSIDs& seen);

/// `nmcli -t -f SSID,SIGNAL,SECURITY device wifi list`: colon-split fields, no unescaping;
/// Signal gets "%" appended.
NetworkList parseNmcliTerse(std::string_view output, SeenSSIDs& seen);

}  // namespace airlatch
