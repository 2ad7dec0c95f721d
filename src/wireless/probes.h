#pragma once
// Four questions about the wireless client link. None fails and none logs: a tool that is
// missing or fails gives a negative answer or an empty text. They keep no state and may run
// on any thread at once.

#include <netinet/in.h>

#include <string>
#include <variant>
#include <vector>

#include "app/config.h"
#include "base/command_runner.h"

namespace airlatch {

/// One address of an interface as the system lists it.
struct InterfaceAddress {
  std::variant<in_addr, in6_addr> address;
  bool hasPrefix = false;  ///< a network address (carries a netmask)
};

/// The first non-loopback IPv4 address (IPv4-mapped IPv6 counts) that carries a prefix, in
/// dotted-quad form; empty when there is none.
std::string firstIPv4Address(const std::vector<InterfaceAddress>& addresses);

class Probes {
 public:
  Probes(const Config& config, CommandRunner& runner) : config_(config), runner_(runner) {}
  virtual ~Probes() = default;

  /// nmcli's device state holds "100 (connected)"; only when nmcli fails, wpa_cli's status
  /// holds "wpa_state=COMPLETED".
  virtual bool isWifiConnected();
  /// `iwgetid -r <iface>` trimmed; empty on failure.
  virtual std::string getCurrentSSID();
  /// The first NetworkManager profile of type 802-11-wireless, as nmcli prints its name
  /// (escapes kept); empty when none.
  virtual std::string getSavedWifiConnectionName();
  /// See firstIPv4Address().
  virtual std::string getIPAddress();

 protected:
  /// The addresses of the configured interface; empty when it cannot be looked up.
  virtual std::vector<InterfaceAddress> interfaceAddresses();

 private:
  const Config& config_;
  CommandRunner& runner_;
};

}  // namespace airlatch
