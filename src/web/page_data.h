#pragma once
// The record every portal page is rendered with.

#include <string>

#include "pages/page_value.h"
#include "wireless/wifi_network.h"

namespace airlatch {

struct PageData {
  NetworkList Networks;
  std::string Message;
  std::string MessageType;  ///< "success", "error", "info" or empty
  std::string CurrentSSID;
  std::string Version;
};

/// The value tree the page engine reads: fields by their names, networks as records.
pages::PageValue toPageValue(const PageData& data);

}  // namespace airlatch
