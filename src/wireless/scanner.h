#pragma once
// Lists the networks in range with iwlist, then iw, then nmcli: the first tool that yields
// a network supplies the whole list. Keeps no state; safe to call from several threads.

#include <string>

#include "app/config.h"
#include "base/command_runner.h"
#include "wireless/wifi_network.h"

namespace airlatch {

class Scanner {
 public:
  Scanner(const Config& config, CommandRunner& runner) : config_(config), runner_(runner) {}
  virtual ~Scanner() = default;

  /// Never fails: each tool failure is logged and leads to the next tool; the list is
  /// empty when all three fail.
  virtual NetworkList scanWifiNetworks();

  /// Whether iwlist or iw sees a network named exactly `ssid`. Logs nothing.
  virtual bool scanForSSID(const std::string& ssid);

 private:
  Command iwlistScan() const;
  Command iwScan() const;

  const Config& config_;
  CommandRunner& runner_;
};

}  // namespace airlatch
