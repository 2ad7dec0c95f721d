// The generated daemon files as the real hostapd and dnsmasq read them.
#include <gtest/gtest.h>

#include "accesspoint/daemon_config.h"
#include "base/command_runner.h"
#include "base/files.h"
#include "support/temp_dir.h"

namespace airlatch {
namespace {

// hostapd reads its file, then fails only for want of a radio: it runs in an empty network
// namespace, so it can never touch a real interface.
CommandResult runHostapd(const std::string& file) {
  ProcessRunner runner;
  Command command = makeCommand("unshare", {"--net", "hostapd", file}, Capture::kCombined);
  command.deadline = std::chrono::milliseconds(10000);
  return runner.run(command);
}

TEST(RealDaemons, HostapdReadsTheGeneratedFileWithoutError) {
  testing::TempDir dir;
  Config config = defaultConfig();
  config.CountryCode = "DK";
  std::string path = dir.file("hostapd.conf");
  ASSERT_TRUE(files::replaceFile(path, hostapdConfiguration(config), 0600).isOk());
  auto result = runHostapd(path);
  EXPECT_EQ(result.output.find("errors found in configuration file"), std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("Line "), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("nl80211"), std::string::npos) << result.output;
}

TEST(RealDaemons, HostapdOracleCatchesABadFile) {
  testing::TempDir dir;
  Config config = defaultConfig();
  config.APPassword = "short";
  std::string path = dir.file("hostapd.conf");
  ASSERT_TRUE(files::replaceFile(path, hostapdConfiguration(config), 0600).isOk());
  auto result = runHostapd(path);
  EXPECT_NE(result.output.find("invalid WPA passphrase length"), std::string::npos)
      << result.output;
}

TEST(RealDaemons, DnsmasqAcceptsTheGeneratedFile) {
  testing::TempDir dir;
  Config config = defaultConfig();
  config.APInterface = "wlan1";
  config.DHCPRange = "10.1.2.10,10.1.2.50,255.255.255.0,12h";
  config.APIPAddress = "10.1.2.1";
  std::string path = dir.file("dnsmasq.conf");
  ASSERT_TRUE(files::replaceFile(path, dnsmasqConfiguration(config), 0644).isOk());
  ProcessRunner runner;
  auto result = runner.run(makeCommand("dnsmasq", {"--test", "-C", path}, Capture::kCombined));
  EXPECT_TRUE(result.status.isOk()) << result.output;
  EXPECT_NE(result.output.find("syntax check OK"), std::string::npos);
}

}  // namespace
}  // namespace airlatch
