/*
 * Turns an SSID and passphrase into the 64-hex-digit WPA-PSK key with OpenSSL's PBKDF2 and builds
 * wpa_supplicant's file around it. hexEncode writes both the key and the SSID line.
 */
#include "connect/wpa_psk.h"

#include <openssl/evp.h>

#include <array>

namespace airlatch {

std::string hexEncode(std::string_view data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  // Two output characters per input byte: byte 0xA7 gives "a7".
  hex.reserve(data.size() * 2);
  for (unsigned char byte : data) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  return hex;
}

std::string derivePsk(std::string_view ssid, std::string_view passphrase) {
  std::array<unsigned char, 32> key{};
  // An empty password is passed as a valid pointer of length 0.
  static const char kEmpty[] = "";
  // The SSID bytes are the salt; 4096 iterations give the 32-byte key, which is then written as 64
  // hex digits.
  PKCS5_PBKDF2_HMAC_SHA1(
      passphrase.empty() ? kEmpty : passphrase.data(), static_cast<int>(passphrase.size()),
      reinterpret_cast<const unsigned char*>(ssid.data()), static_cast<int>(ssid.size()), 4096,
      static_cast<int>(key.size()), key.data());
  return hexEncode(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

std::string wpaSupplicantConfiguration(std::string_view ssid, std::string_view passphrase,
                                       std::string_view country) {
  std::string text = "ctrl_interface=DIR=/var/run/wpa_supplicant GROUP=netdev\n";
  text += "update_config=1\n";
  text += "country=" + std::string(country) + "\n";
  text += "\n";
  text += "network={\n";
  // wpa_supplicant reads an unquoted ssid as hex bytes, so every SSID byte arrives unchanged.
  text += "    ssid=" + hexEncode(ssid) + "\n";
  text += "    psk=" + derivePsk(ssid, passphrase) + "\n";
  text += "    key_mgmt=WPA-PSK\n";
  text += "}\n";
  return text;
}

}  // namespace airlatch
