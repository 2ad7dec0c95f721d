/*
 * Tests the iwlist, iw and nmcli terse parsers on captured fixtures and small hand-written
 * records, and tests the JSON encoder for network lists. Each parser takes the text and a
 * SeenSSIDs set and returns entries of name, signal and security. A set shared between parsers
 * suppresses names an earlier parser already returned. expectParses gives every case its own empty
 * set so that cases cannot affect one another.
 */
#include "wireless/scan_parsers.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "support/testdata.h"

namespace airlatch {
namespace {

using List = NetworkList;

struct ParserCase {
  const char* name;
  std::string output;
  List expected;
};

// Taking a plain function pointer lets all three parsers share this driver.
void expectParses(NetworkList (*parser)(std::string_view, SeenSSIDs&),
                  const std::vector<ParserCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SeenSSIDs seen;
    EXPECT_EQ(parser(c.output, seen), c.expected);
  }
}

// Signal rules: after "=" the value runs to the unit or the line end; after ":" it is kept only
// when a unit follows, so "Signal level:-40" gives "". A blank right after "=" keeps the raw rest,
// " -40 dBm". A quality-style value such as "16/100" is passed through. The first record of a
// repeated name wins.
TEST(ParseIwlist, RecordRules) {
  // WPA2 replaces WPA, but WEP after WPA does not, and neither ESSID nor signal lines set
  // security. Only the outer quote pair is stripped. \xHH escapes become bytes; the backslash
  // produced by \x5C is not decoded again, so "\x5Cx41" ends as the text \x41, and \b stays
  // literal.
  expectParses(
      parseIwlistOutput,
      {
          {"brcmfmac capture",
           testing::testdata("scan/iwlist_brcmfmac.txt"),
           {{"CU_hRbn", "-66", "WPA2"},
            {"caf\xC3\xA9 Gast", "-38", "WPA"},
            {"FreeWifi", "-59", ""}}},
          {"usb dongle capture",
           testing::testdata("scan/iwlist_usb_dongle.txt"),
           {{"OldRouter", "-66", ""}, {"Hotel Lobby", "16/100", ""}, {"Office", "-53", ""}}},
          {"first record of a name wins",
           "Cell 01\nESSID:\"Home\"\nSignal level=-70 dBm\nCell 02\nESSID:\"Home\"\n"
           "Signal level=-40 dBm\n",
           {{"Home", "-70", ""}}},
          {"no ESSID line", "Cell 01\nSignal level=-40 dBm\n", {}},
          {"equals without unit",
           "Cell 01\nESSID:\"A\"\nQuality=5/70  Signal level=-40",
           {{"A", "-40", ""}}},
          {"colon without unit leaves empty",
           "Cell 01\nESSID:\"A\"\nSignal level:-40",
           {{"A", "", ""}}},
          {"colon with unit", "Cell 01\nESSID:\"A\"\nSignal level:-40 dBm", {{"A", "-40", ""}}},
          {"blank right after equals",
           "Cell 01\nESSID:\"A\"\nSignal level= -40 dBm",
           {{"A", " -40 dBm", ""}}},
          {"WPA then WPA2",
           "Cell 01\nESSID:\"A\"\nIE: WPA Version 1\nIE: IEEE 802.11i/WPA2 Version 1",
           {{"A", "", "WPA2"}}},
          {"WPA then WEP", "Cell 01\nESSID:\"A\"\nIE: WPA Version 1\nWEP-104", {{"A", "", "WPA"}}},
          {"WPA and WEP on one line", "Cell 01\nESSID:\"A\"\nWPA WEP", {{"A", "", "WPA"}}},
          {"ESSID never sets security", "Cell 01\nESSID:\"WPA2-Home\"", {{"WPA2-Home", "", ""}}},
          {"signal line never sets security",
           "Cell 01\nESSID:\"A\"\nSignal level=-1 WPA2",
           {{"A", "-1", ""}}},
          {"inner quotes kept", "Cell 01\nESSID:\"My \"x\"\"", {{"My \"x\"", "", ""}}},
          {"quotes at the ends of the name kept",
           "Cell 01\nESSID:\"\"><img src=x>\"",
           {{"\"><img src=x>", "", ""}}},
          {"escapes decoded to bytes",
           "Cell 01\nESSID:\"\\xF0\\x9F\\x93\\xB6 a\\x5Cx41\\b\"",
           {{"\xF0\x9F\x93\xB6 a\\x41\\b", "", ""}}},
          {"empty output", "", {}},
      });
}

TEST(ParseIw, RecordRules) {
  // iw keeps the signal with its unit, and RSN gives WPA2. Empty SSIDs and SSIDs made only of \x00
  // escapes count as hidden and are dropped. Escaped edge spaces and backslashes are decoded, so
  // "\x20a\x5cb\x20" gives " a\b ".
  expectParses(parseIwOutput, {
                                  {"capture",
                                   testing::testdata("scan/iw_scan.txt"),
                                   {{"Android AP8905", "-43.01 dBm", "WPA2"},
                                    {"Kim\xe2\x80\x99s iPhone", "-52.00 dBm", "WPA2"},
                                    {"Gastnetz", "-70.00 dBm", ""}}},
                                  {"RSN gives WPA2",
                                   "BSS a(on wlan0)\n\tSSID: X\n\tRSN:\t * Version: 1",
                                   {{"X", "", "WPA2"}}},
                                  {"SSID line is not examined for WPA",
                                   "BSS a(on wlan0)\n\tSSID: WPA-Net",
                                   {{"WPA-Net", "", ""}}},
                                  {"signal keeps its unit",
                                   "BSS a\n\tsignal: -52.00 dBm\n\tSSID: Y",
                                   {{"Y", "-52.00 dBm", ""}}},
                                  {"hidden dropped",
                                   "BSS a\n\tSSID: \nBSS b\n\tSSID: Z\nBSS c\n\tSSID: \\x00\\x00",
                                   {{"Z", "", ""}}},
                                  {"edge spaces and backslash decoded",
                                   "BSS a\n\tSSID: \\x20a\\x5cb\\x20",
                                   {{" a\\b ", "", ""}}},
                              });
}

TEST(ParseNmcli, TerseLineRules) {
  // Terse parsing unescapes "\:" and "\\" ("Cafe: Gast", "Back\Office") and appends "%" to the
  // signal field whatever it holds ("b" becomes "b%"). Lines with fewer than three fields are
  // skipped, and fields past the third are ignored. The explicit length 15 keeps the two leading
  // NUL bytes, which form a name that is dropped.
  expectParses(
      parseNmcliTerse,
      {
          {"capture",
           testing::testdata("scan/nmcli_wifi_list.txt"),
           {{"MyHome", "87%", "WPA2"},
            {"Cafe: Gast", "40%", ""},
            {"Back\\Office", "30%", "WPA1 WPA2"},
            {"Corp", "72%", "WPA2 802.1X"},
            {"Neu", "64%", "WPA2 WPA3"}}},
          {"open network", "Cafe:40:", {{"Cafe", "40%", ""}}},
          {"name of zero bytes dropped", std::string("\0\0:40:WPA2\nX:1:", 15), {{"X", "1%", ""}}},
          {"two fields skipped", "Cafe:40", {}},
          {"more fields ignored", "a:b:c:d", {{"a", "b%", "c"}}},
      });
}

// iwlist records "Home" in the shared set, so nmcli returns only "Other", and the set ends holding
// both names.
TEST(ScanParsers, ShareTheSeenNames) {
  SeenSSIDs seen;
  parseIwlistOutput("Cell 01\nESSID:\"Home\"", seen);
  EXPECT_TRUE(parseNmcliTerse("Home:80:WPA2\nOther:10:", seen) ==
              (NetworkList{{"Other", "10%", ""}}));
  EXPECT_EQ(seen, (SeenSSIDs{"Home", "Other"}));
}

TEST(WifiNetworkJson, ArrayOrNullWrittenAsTheEncoderWritesIt) {
  EXPECT_EQ(encodeNetworks({}), "null\n");
  EXPECT_EQ(encodeNetworks({{"A&B", "70%", "WPA2"}}),
            "[{\"SSID\":\"A\\u0026B\",\"Signal\":\"70%\",\"Security\":\"WPA2\"}]\n");

  // The second name holds raw non-ASCII, control and newline bytes, and the explicit length 9
  // keeps every one of them.
  NetworkList awkward = {{"Caf\xC3\xA9 \"<Gast>\"", "-61 dBm", ""},
                         {std::string("bad\xFF\x01\n\xE2\x80\xA8", 9), "40%", "WPA2 WPA3"}};
  // The expected text comes from json::encode on an equivalent DOM, so encodeNetworks must match
  // that encoder byte for byte rather than a fixed literal.
  json::Value dom = json::Value::array();
  for (const auto& network : awkward) {
    dom.push_back(
        {{"SSID", network.SSID}, {"Signal", network.Signal}, {"Security", network.Security}});
  }
  EXPECT_EQ(encodeNetworks(awkward), json::encode(dom));
}

}  // namespace
}  // namespace airlatch
