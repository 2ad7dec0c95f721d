#pragma once
// The WPA-PSK key as IEEE 802.11i derives it, and the wpa_supplicant file that holds it.

#include <string>
#include <string_view>

namespace airlatch {

/// PBKDF2-HMAC-SHA1(passphrase, ssid, 4096 iterations, 32 bytes) as 64 lower-case hex
/// digits. Any passphrase is accepted as given, an empty one included.
std::string derivePsk(std::string_view ssid, std::string_view passphrase);

/// The bytes of `data` as lower-case hex digits, two per byte.
std::string hexEncode(std::string_view data);

/// The nine lines of wpa_supplicant's file holding only this network. SSID and key are
/// written in hex, so no character of theirs can add lines or settings.
std::string wpaSupplicantConfiguration(std::string_view ssid, std::string_view passphrase,
                                       std::string_view country);

}  // namespace airlatch
