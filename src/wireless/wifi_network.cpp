/*
 * Writes the scan list as JSON by hand, one object per network, three string fields each.
 */
#include "wireless/wifi_network.h"

#include "base/json.h"

namespace airlatch {

std::string encodeNetworks(const NetworkList& networks) {
  if (networks.empty()) return "null\n";
  std::string out;
  out.reserve(networks.size() * 64);
  out.push_back('[');
  for (const auto& network : networks) {
    // A size above 1 means an object follows '[', so a comma goes before every object but the
    // first.
    if (out.size() > 1) out.push_back(',');
    out += "{\"SSID\":";
    json::appendString(out, network.SSID);
    out += ",\"Signal\":";
    json::appendString(out, network.Signal);
    out += ",\"Security\":";
    json::appendString(out, network.Security);
    out.push_back('}');
  }
  out += "]\n";
  return out;
}

}  // namespace airlatch
