/*
 * Checks derivePsk, which turns an SSID and a passphrase into the 64-hex-digit WPA pre-shared key.
 * It is compared with the wpa_passphrase tool, run as a child process, and with fixed vectors.
 * Also checks that wpaSupplicantConfiguration keeps a fixed nine-line layout whatever the SSID or
 * passphrase holds. The comparison test depends on wpa_passphrase being runnable.
 */
#include "connect/wpa_psk.h"

#include <gtest/gtest.h>

#include "base/command_runner.h"
#include "base/text.h"

namespace airlatch {
namespace {

// The psk= line that Debian's wpa_passphrase prints for the pair.
std::string pskFromWpaPassphrase(const std::string& ssid, const std::string& passphrase) {
  ProcessRunner runner;
  auto result = runner.run(makeCommand("wpa_passphrase", {ssid, passphrase}, Capture::kStdout));
  EXPECT_TRUE(result.status.isOk()) << result.output;
  // Lines are trimmed before the prefix test so that indentation does not matter. If no psk= line
  // is found, an empty string comes back and the comparison fails.
  for (auto line : text::split(result.output, '\n')) {
    line = text::trim(line);
    if (line.starts_with("psk=")) return std::string(line.substr(4));
  }
  return {};
}

TEST(WpaPsk, MatchesWpaPassphrase) {
  struct Case {
    const char* name;
    std::string ssid, passphrase;
  } cases[] = {
      {"plain", "Home", "password1"},
      {"double quote", "My \"Net\"", "pa\"ss\"word"},
      {"backslash", "Back\\Office", "x\\y\\z\\12"},
      {"line break in SSID", "a\nb", "12345678"},
      {"utf-8 and emoji", "Café 📶", "pässwörd🔑"},
      {"eight characters", "Short", "12345678"},
      {"sixty-three characters", "Long",
       "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(derivePsk(c.ssid, c.passphrase), pskFromWpaPassphrase(c.ssid, c.passphrase));
  }
}

TEST(WpaPsk, KnownVectorsAndTheEmptyPassphrase) {
  // Fixed expected keys check the derivation where the external tool cannot serve as a reference.
  EXPECT_EQ(derivePsk("IEEE", "password"),
            "f42c6fc52df0ebef9ebb4b90b38a5f902e83fe1b135a70e23aed762e9710a12e");
  // wpa_passphrase refuses an empty passphrase; PBKDF2 itself does not.
  EXPECT_EQ(derivePsk("Home", ""),
            "f4341cd13920f28c8152bd8101f3ea38e41036dce32d74a86a4672f3e42c5ea0");
}

TEST(WpaPsk, FileHasNineLinesWhateverTheSSID) {
  // The SSID and passphrase both carry quotes, backslashes, a line break and other characters that
  // matter in the file. The SSID is written as hex and the passphrase only through its derived
  // psk, so the file stays nine lines.
  std::string file = wpaSupplicantConfiguration("a\"b\\c\nd}", "p\"w\nx=1", "DK");
  EXPECT_EQ(file,
            "ctrl_interface=DIR=/var/run/wpa_supplicant GROUP=netdev\n"
            "update_config=1\n"
            "country=DK\n"
            "\n"
            "network={\n"
            "    ssid=6122625c630a647d\n"
            "    psk=" +
                derivePsk("a\"b\\c\nd}", "p\"w\nx=1") +
                "\n"
                "    key_mgmt=WPA-PSK\n"
                "}\n");
  // The raw passphrase never appears in the written file.
  EXPECT_EQ(file.find("p\"w"), std::string::npos);
}

}  // namespace
}  // namespace airlatch
