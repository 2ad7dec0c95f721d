/*
 * Reads the wireless interface's state through external tools and the system address list.
 * Connection state comes from nmcli and falls back to wpa_cli, the SSID comes from iwgetid, and
 * saved profiles come from nmcli's terse listing. The IP address is the first non-loopback IPv4
 * address on the configured interface, including one carried as an IPv4-mapped IPv6 address. A
 * failed command or system call yields false or an empty string, never an error.
 */
#include "wireless/probes.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <sys/socket.h>

#include <cstring>
#include <optional>

#include "base/text.h"
#include "wireless/nmcli.h"

namespace airlatch {
namespace {

std::optional<in_addr> asIPv4(const InterfaceAddress& entry) {
  // IPv4-mapped IPv6 addresses carry the IPv4 address in their last four bytes, which are copied
  // out here.
  if (auto* v4 = std::get_if<in_addr>(&entry.address)) return *v4;
  const auto& v6 = std::get<in6_addr>(entry.address);
  if (!IN6_IS_ADDR_V4MAPPED(&v6)) return std::nullopt;
  in_addr v4{};
  std::memcpy(&v4, &v6.s6_addr[12], 4);
  return v4;
}

}  // namespace

std::string firstIPv4Address(const std::vector<InterfaceAddress>& addresses) {
  for (const auto& entry : addresses) {
    // Entries without a netmask are skipped.
    if (!entry.hasPrefix) continue;
    auto v4 = asIPv4(entry);
    if (!v4) continue;
    if ((ntohl(v4->s_addr) >> 24) == 127) continue;
    char buffer[INET_ADDRSTRLEN];
    if (::inet_ntop(AF_INET, &*v4, buffer, sizeof buffer)) return buffer;
  }
  return {};
}

bool Probes::isWifiConnected() {
  auto state = runner_.run(nmcli::deviceState(config_.APInterface));
  // wpa_cli is asked only when the nmcli command itself fails; a successful nmcli run that reports
  // another state returns false.
  if (state.status.isOk()) return text::contains(state.output, "100 (connected)");
  auto supplicant =
      runner_.run(makeCommand("wpa_cli", {"-i", config_.APInterface, "status"}, Capture::kStdout));
  return supplicant.status.isOk() && text::contains(supplicant.output, "wpa_state=COMPLETED");
}

std::string Probes::getCurrentSSID() {
  auto result = runner_.run(makeCommand("iwgetid", {"-r", config_.APInterface}, Capture::kStdout));
  if (result.status.failed()) return {};
  return std::string(text::trim(result.output));
}

std::string Probes::getSavedWifiConnectionName() {
  auto result = runner_.run(nmcli::listProfilesWithType());
  if (result.status.failed()) return {};
  for (std::string_view rawLine : text::split(text::trim(result.output), '\n')) {
    std::string_view line = text::trim(rawLine);
    // The last colon separates the type, so a line such as "Home:802-11-wireless" yields "Home",
    // and lines of other types are passed over.
    auto colon = line.rfind(':');
    if (line.empty() || colon == std::string_view::npos) continue;
    if (text::trim(line.substr(colon + 1)) != "802-11-wireless") continue;
    std::string_view name = text::trim(line.substr(0, colon));
    if (!name.empty()) return std::string(name);
  }
  return {};
}

std::string Probes::getIPAddress() {
  return firstIPv4Address(interfaceAddresses());
}

std::vector<InterfaceAddress> Probes::interfaceAddresses() {
  std::vector<InterfaceAddress> addresses;
  ifaddrs* list = nullptr;
  // If getifaddrs fails, the list is empty and getIPAddress returns an empty string.
  if (::getifaddrs(&list) != 0) return addresses;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // Only entries with an address on the configured interface are kept; other address families
    // are dropped below.
    if (!entry->ifa_addr || config_.APInterface != entry->ifa_name) continue;
    InterfaceAddress address;
    address.hasPrefix = entry->ifa_netmask != nullptr;
    if (entry->ifa_addr->sa_family == AF_INET) {
      address.address = reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr;
    } else if (entry->ifa_addr->sa_family == AF_INET6) {
      address.address = reinterpret_cast<sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
    } else {
      continue;
    }
    addresses.push_back(address);
  }
  ::freeifaddrs(list);
  return addresses;
}

}  // namespace airlatch
