/*
 * Flattens a PageData into the value tree the page engine renders. Each network becomes a record
 * of SSID, Signal and Security inside the Networks list, next to the four text fields.
 */
#include "web/page_data.h"

namespace airlatch {

pages::PageValue toPageValue(const PageData& data) {
  pages::PageValue::List networks;
  for (const auto& network : data.Networks) {
    networks.push_back(pages::PageValue::Record{
        {"SSID", network.SSID}, {"Signal", network.Signal}, {"Security", network.Security}});
  }
  return pages::PageValue::Record{{"Networks", std::move(networks)},
                                  {"Message", data.Message},
                                  {"MessageType", data.MessageType},
                                  {"CurrentSSID", data.CurrentSSID},
                                  {"Version", data.Version}};
}

}  // namespace airlatch
