/*
 * Table-driven checks of parseCommandLine and usageText. Each case gives the arguments, the
 * expected outcome (run, help or malformed), the error text and, for run outcomes, the four flag
 * values. The cases cover one or two leading dashes, values given as the next word or after '=',
 * booleans that take a value only through '=', parsing that stops at the first non-flag or after
 * "--", and the last value winning when a flag repeats.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace airlatch {
namespace {

using Outcome = ParsedCommandLine::Outcome;

TEST(CommandLine, ParsesLikeTheUsersExpect) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Outcome outcome;
    // version, startAP and stopAP mirror the boolean flags; configPath is the -config value, which
    // defaults to kDefaultConfigPath.
    bool version, startAP, stopAP;
    std::string configPath;
    // A string flag takes the next word even when it starts with a dash, and accepts an empty
    // value after '='. A boolean with an empty value, or with "yes", is an error, while T and 0
    // parse.
    std::string error;
  } cases[] = {
      {"nothing", {}, Outcome::kRun, false, false, false, kDefaultConfigPath, ""},
      {"version", {"-version"}, Outcome::kRun, true, false, false, kDefaultConfigPath, ""},
      {"two dashes", {"--stop-ap"}, Outcome::kRun, false, false, true, kDefaultConfigPath, ""},
      {"config next", {"-config", "/x.json"}, Outcome::kRun, false, false, false, "/x.json", ""},
      {"config equals", {"--config=/y.json"}, Outcome::kRun, false, false, false, "/y.json", ""},
      {"config empty", {"-config="}, Outcome::kRun, false, false, false, "", ""},
      {"config takes a dash word",
       {"-config", "-stop-ap"},
       Outcome::kRun,
       false,
       false,
       false,
       "-stop-ap",
       ""},
      {"last wins", {"-config", "/a", "-config=/b"}, Outcome::kRun, false, false, false, "/b", ""},
      {"bool false",
       {"-start-ap", "-start-ap=false"},
       Outcome::kRun,
       false,
       false,
       false,
       kDefaultConfigPath,
       ""},
      {"bool T", {"-stop-ap=T"}, Outcome::kRun, false, false, true, kDefaultConfigPath, ""},
      {"bool 0", {"-version=0"}, Outcome::kRun, false, false, false, kDefaultConfigPath, ""},
      {"bool never takes next",
       {"-start-ap", "false"},
       Outcome::kRun,
       false,
       true,
       false,
       kDefaultConfigPath,
       ""},
      {"stops at non-flag",
       {"foo", "-stop-ap"},
       Outcome::kRun,
       false,
       false,
       false,
       kDefaultConfigPath,
       ""},
      {"stops after --",
       {"--", "-stop-ap"},
       Outcome::kRun,
       false,
       false,
       false,
       kDefaultConfigPath,
       ""},
      {"lone dash is a non-flag",
       {"-", "-stop-ap"},
       Outcome::kRun,
       false,
       false,
       false,
       kDefaultConfigPath,
       ""},
      {"undefined",
       {"-template", "x"},
       Outcome::kMalformed,
       false,
       false,
       false,
       kDefaultConfigPath,
       "flag provided but not defined: -template"},
      {"missing value",
       {"-config"},
       Outcome::kMalformed,
       false,
       false,
       false,
       kDefaultConfigPath,
       "flag needs an argument: -config"},
      {"bad boolean",
       {"-start-ap=yes"},
       Outcome::kMalformed,
       false,
       false,
       false,
       kDefaultConfigPath,
       "invalid boolean value \"yes\" for -start-ap: parse error"},
      {"empty boolean",
       {"-stop-ap="},
       Outcome::kMalformed,
       false,
       false,
       false,
       kDefaultConfigPath,
       "invalid boolean value \"\" for -stop-ap: parse error"},
      {"three dashes",
       {"---version"},
       Outcome::kMalformed,
       false,
       false,
       false,
       kDefaultConfigPath,
       "bad flag syntax: ---version"},
      {"help", {"-h"}, Outcome::kHelp, false, false, false, kDefaultConfigPath, ""},
      {"help long", {"--help"}, Outcome::kHelp, false, false, false, kDefaultConfigPath, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParsedCommandLine parsed = parseCommandLine(c.args);
    EXPECT_EQ(parsed.outcome, c.outcome);
    EXPECT_EQ(parsed.error, c.error);
    // Flag values are compared only for kRun, so the help and malformed rows are checked just for
    // outcome and error text.
    if (c.outcome != Outcome::kRun) continue;
    EXPECT_EQ(parsed.flags.version, c.version);
    EXPECT_EQ(parsed.flags.startAP, c.startAP);
    EXPECT_EQ(parsed.flags.stopAP, c.stopAP);
    EXPECT_EQ(parsed.flags.configPath, c.configPath);
  }
}

// The heading holds the program name. Flags are sorted by name, -config shows its value type and
// default, and each description is indented by four spaces and a tab.
TEST(CommandLine, UsageListsTheFlagsAlphabetically) {
  EXPECT_EQ(usageText("./airlatch"),
            "Usage of ./airlatch:\n"
            "  -config string\n"
            "    \tPfad zur Konfigurationsdatei (default \"/etc/airlatch/config.json\")\n"
            "  -start-ap\n"
            "    \tAccess Point sofort starten\n"
            "  -stop-ap\n"
            "    \tAccess Point stoppen\n"
            "  -version\n"
            "    \tVersion anzeigen\n");
}

}  // namespace
}  // namespace airlatch
