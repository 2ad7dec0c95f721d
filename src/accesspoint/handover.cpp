/*
 * Switches the interface's owner with nmcli and pkill through the command runner; every step runs
 * even when an earlier one failed.
 */
#include "accesspoint/handover.h"

#include "base/logger.h"
#include "wireless/nmcli.h"

namespace airlatch {

using std::chrono::milliseconds;

void InterfaceHandover::disableNetworkManagerForInterface() {
  const std::string& iface = config_.APInterface;
  log::print("Deaktiviere NetworkManager für {}", iface);
  runner_.run(nmcli::disconnectDevice(iface));
  runner_.run(nmcli::setManaged(iface, false));
  // pkill -f matches the full command line, so a supplicant started with the interface name among
  // its arguments is caught.
  runner_.run(makeCommand("pkill", {"-f", "wpa_supplicant.*" + iface}));
  clock_.sleepFor(milliseconds(500));
}

void InterfaceHandover::enableNetworkManagerForInterface() {
  const std::string& iface = config_.APInterface;
  log::print("Aktiviere NetworkManager für {}", iface);
  runner_.run(nmcli::setManaged(iface, true));
  clock_.sleepFor(milliseconds(500));
}

}  // namespace airlatch
