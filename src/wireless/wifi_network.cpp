#include "wireless/wifi_network.h"

namespace airlatch {

json::Value toJson(const NetworkList& networks) {
  if (networks.empty()) return json::Value();
  json::Value list = json::Value::array();
  for (const auto& network : networks) {
    json::Value object = json::Value::object();
    object["SSID"] = network.SSID;
    object["Signal"] = network.Signal;
    object["Security"] = network.Security;
    list.push_back(std::move(object));
  }
  return list;
}

}  // namespace airlatch
