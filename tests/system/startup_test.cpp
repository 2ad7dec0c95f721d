// The built binary's start-up, with a fake raspi-config first on PATH.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/command_runner.h"
#include "support/temp_dir.h"

namespace airlatch {
namespace {

class Startup : public ::testing::Test {
 protected:
  // Every tool the start-up may run is a recorder; nothing else is on PATH. The binary runs
  // outside any namespace here, so each test ends start-up with -stop-ap, before anything
  // would be written (the run modes are tested in the harness).
  void SetUp() override {
    // The fake raspi-config appends only its arguments to raspi-config.calls. Each other tool
    // appends "tool args" to tools.calls, so tests can compare the exact order. owner_all lets the
    // scripts execute.
    dir_.write("bin/raspi-config",
               "#!/bin/sh\necho \"$@\" >> " + dir_.file("raspi-config.calls") + "\n",
               std::filesystem::perms::owner_all);
    for (std::string tool : {"nmcli", "pkill", "ip", "hostapd", "dnsmasq", "systemctl"}) {
      dir_.write("bin/" + tool,
                 "#!/bin/sh\necho \"" + tool + " $*\" >> " + dir_.file("tools.calls") + "\n",
                 std::filesystem::perms::owner_all);
    }
  }

  CommandResult run(std::vector<std::string> args) {
    ProcessRunner runner;
    // Capture::kSeparate keeps stdout and stderr apart, which the tests need because results go to
    // stdout and log lines go to stderr.
    Command command = makeCommand(AIRLATCH_BINARY, std::move(args), Capture::kSeparate);
    command.extraEnv = {"PATH=" + dir_.file("bin")};
    return runner.run(command);
  }

  std::string raspiConfigCalls() { return contentOf("raspi-config.calls"); }
  std::string toolCalls() { return contentOf("tools.calls"); }
  // A missing file reads as an empty string, so an empty result means the tool never ran.
  std::string contentOf(const std::string& name) {
    std::ifstream in(dir_.file(name));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testing::TempDir dir_;
};

TEST_F(Startup, VersionPrintsOnlyTheVersion) {
  std::string broken = dir_.write("broken.json", "{");
  // -version wins over a broken config and over -stop-ap. It prints only to stdout and exits
  // before the country is set.
  auto result = run({"-config", broken, "-stop-ap", "-version"});
  EXPECT_TRUE(result.status.isOk());
  EXPECT_EQ(result.output, "airlatch version 1.0.30\n");
  EXPECT_EQ(result.errorOutput, "");
  EXPECT_EQ(raspiConfigCalls(), "");
}

TEST_F(Startup, MalformedCommandLineExitsTwoBeforeAnyTool) {
  // An unknown flag exits 2 with the usage on stderr, before raspi-config is called.
  auto result = run({"-template", "x"});
  EXPECT_EQ(result.status.text(), "exit status 2");
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errorOutput.rfind("flag provided but not defined: -template\nUsage of ", 0), 0u);
  EXPECT_EQ(raspiConfigCalls(), "");
}

TEST_F(Startup, HelpExitsZero) {
  auto result = run({"-h"});
  EXPECT_TRUE(result.status.isOk());
  EXPECT_NE(result.errorOutput.find("-config string"), std::string::npos);
}

TEST_F(Startup, MissingConfigurationUsesDefaultsAndSetsGermany) {
  auto result = run({"-config", dir_.file("absent.json"), "-stop-ap"});
  EXPECT_EQ(result.output, "Access Point gestoppt\n");
  EXPECT_NE(
      result.errorOutput.find("Warnung: Konfiguration nicht geladen, verwende Defaults: open " +
                              dir_.file("absent.json")),
      std::string::npos);
  EXPECT_EQ(raspiConfigCalls(), "nonint do_wifi_country DE\n");
  EXPECT_NE(result.errorOutput.find("Verwende Template: lumenboard"), std::string::npos);
}

TEST_F(Startup, LogLinesCarryTheTimePrefix) {
  auto result = run({"-config", dir_.file("absent.json"), "-stop-ap"});
  // The checks fit a "YYYY/MM/DD HH:MM:SS " prefix: '/' at indexes 4 and 7, ':' at 13 and 16, and
  // a space at 19.
  std::string firstLine = result.errorOutput.substr(0, result.errorOutput.find('\n'));
  ASSERT_GE(firstLine.size(), 20u);
  EXPECT_EQ(firstLine[4], '/');
  EXPECT_EQ(firstLine[7], '/');
  EXPECT_EQ(firstLine[13], ':');
  EXPECT_EQ(firstLine[16], ':');
  EXPECT_EQ(firstLine[19], ' ');
}

TEST_F(Startup, CountryFromTheFileAndRaspiConfigFailureOnlyWarns) {
  std::string config = dir_.write("c.json", R"({"country_code":"DK","template_name":"default"})");
  // Overwrites the recorder with a script that fails with exit 3. The run still reaches -stop-ap
  // and only warns.
  dir_.write("bin/raspi-config", "#!/bin/sh\necho 'bad country' >&2\nexit 3\n",
             std::filesystem::perms::owner_all);
  auto result = run({"-config", config, "-stop-ap"});
  EXPECT_NE(result.errorOutput.find(
                "Warnung: WLAN-Land konnte nicht gesetzt werden (raspi-config): exit status 3: "
                "bad country"),
            std::string::npos);
  EXPECT_NE(result.errorOutput.find("Verwende Template: default"), std::string::npos);
}

TEST_F(Startup, StopAccessPointAfterCountryAndTemplate) {
  for (auto args : {std::vector<std::string>{"-stop-ap"}, {"-start-ap", "-stop-ap"}}) {
    // The remove calls clear the recordings between iterations. std::filesystem::remove returns
    // false instead of throwing when a file is absent.
    std::filesystem::remove(dir_.file("tools.calls"));
    std::filesystem::remove(dir_.file("raspi-config.calls"));
    args.insert(args.begin(), {"-config", dir_.file("absent.json")});
    auto result = run(args);
    EXPECT_TRUE(result.status.isOk());
    EXPECT_EQ(result.output, "Access Point gestoppt\n");
    EXPECT_EQ(raspiConfigCalls(), "nonint do_wifi_country DE\n");
    // Both flag sets give the same stop sequence. -stop-ap wins even when -start-ap is also given,
    // and the sequence matches AccessPoint::stopAccessPoint in the unit tests.
    EXPECT_EQ(toolCalls(),
              "pkill -f hostapd\npkill -f dnsmasq.*tmp\nip addr flush dev wlan0\n"
              "ip link set wlan0 down\nip link set wlan0 up\nnmcli device set wlan0 managed yes\n");
    auto template_ = result.errorOutput.find("Verwende Template: lumenboard");
    auto stop = result.errorOutput.find("Stoppe Access Point...");
    ASSERT_NE(template_, std::string::npos);
    // The template choice is logged before the stop begins.
    EXPECT_GT(stop, template_);
  }
}

}  // namespace
}  // namespace airlatch
