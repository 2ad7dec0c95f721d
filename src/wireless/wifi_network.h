#pragma once

#include <set>
#include <string>
#include <vector>

namespace airlatch {

/// One scanned network. Signal and Security are texts as the scanning tool printed them.
struct WifiNetwork {
  std::string SSID;
  std::string Signal;
  std::string Security;

  bool operator==(const WifiNetwork&) const = default;
};

using NetworkList = std::vector<WifiNetwork>;

/// Names already listed during one scan; parsers skip them and add what they list.
using SeenSSIDs = std::set<std::string>;

/// The JSON answer: an array of {"SSID","Signal","Security"} objects, or null when empty,
/// written as json::encode writes values. Written directly: the list is asked for often.
std::string encodeNetworks(const NetworkList& networks);

}  // namespace airlatch
