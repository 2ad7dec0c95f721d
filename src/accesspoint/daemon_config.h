#pragma once
// The hostapd and dnsmasq configuration files of the access point.

#include <string>

#include "app/config.h"

namespace airlatch {

/// The fourteen lines of hostapd's file (it holds the passphrase: written with mode 0600).
std::string hostapdConfiguration(const Config& config);

/// The four lines of dnsmasq's file: DHCP on the interface and every name answered with
/// the access point's address.
std::string dnsmasqConfiguration(const Config& config);

}  // namespace airlatch
