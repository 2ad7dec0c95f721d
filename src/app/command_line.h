#pragma once
// The four flags of the command line and their parser.
//
// Syntax: one or two leading dashes; the text flag takes its value as the next argument or
// after "="; booleans never consume the next argument and take 1/t/T/TRUE/true/True or
// 0/f/F/FALSE/false/False after "="; the last occurrence wins; parsing stops at the first
// argument that is not a flag, or after a lone "--".

#include <string>
#include <string_view>
#include <vector>

namespace airlatch {

inline constexpr const char* kDefaultConfigPath = "/etc/airlatch/config.json";

struct CommandLine {
  bool version = false;
  std::string configPath = kDefaultConfigPath;
  bool startAP = false;
  bool stopAP = false;
};

struct ParsedCommandLine {
  enum class Outcome { kRun, kHelp, kMalformed };
  Outcome outcome = Outcome::kRun;
  CommandLine flags;
  std::string error;  ///< with kMalformed: the line to print before the usage text
};

/// Parses the arguments after the program name.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

/// The usage text: a line naming the program as invoked, then the flags alphabetically.
std::string usageText(std::string_view programName);

}  // namespace airlatch
