/*
 * Walks the arguments left to right, looking each name up in kFlags. Boolean flags write through
 * booleanTarget, and the one text flag writes into configPath. Help or an error returns at once,
 * leaving later arguments unread.
 */
#include "app/command_line.h"

#include <fmt/format.h>

#include <array>
#include <optional>

namespace airlatch {
namespace {

struct FlagInfo {
  std::string_view name;
  bool isBoolean;
  std::string_view usage;
};

// Alphabetical, as the usage text lists them.
constexpr std::array<FlagInfo, 4> kFlags{{
    {"config", false, "Pfad zur Konfigurationsdatei"},
    {"start-ap", true, "Access Point sofort starten"},
    {"stop-ap", true, "Access Point stoppen"},
    {"version", true, "Version anzeigen"},
}};

// Only exact matches count: yes or a padded TRUE yields nullopt, which the parser reports as
// malformed.
std::optional<bool> parseBoolean(std::string_view value) {
  for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (value == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (value == no) return false;
  }
  return std::nullopt;
}

// The parser calls this only for flags marked isBoolean, and all three of them are mapped here.
bool* booleanTarget(CommandLine& flags, std::string_view name) {
  if (name == "start-ap") return &flags.startAP;
  if (name == "stop-ap") return &flags.stopAP;
  if (name == "version") return &flags.version;
  return nullptr;
}

const FlagInfo* findFlag(std::string_view name) {
  for (const auto& flag : kFlags) {
    if (flag.name == name) return &flag;
  }
  return nullptr;
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  // Returns the result with the flags set so far and the error text.
  auto malformed = [&](std::string error) {
    parsed.outcome = ParsedCommandLine::Outcome::kMalformed;
    parsed.error = std::move(error);
    return parsed;
  };
  for (size_t index = 0; index < args.size();) {
    std::string_view arg = args[index];
    // A lone dash or any argument not starting with a dash ends the flags.
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = 1;
    if (arg[1] == '-') {
      if (arg.size() == 2) break;  // "--" ends the flags
      dashes = 2;
    }
    std::string_view name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return malformed(fmt::format("bad flag syntax: {}", arg));
    }
    ++index;
    std::optional<std::string_view> value;
    // Example: --config=/x.json gives name config and value /x.json, while -version= gives an
    // empty value, which parseBoolean rejects.
    if (auto equals = name.find('=', 1); equals != std::string_view::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    const FlagInfo* flag = findFlag(name);
    if (flag == nullptr) {
      // help and h are not in kFlags, so they are recognised only after the lookup fails, with or
      // without a value.
      if (name == "help" || name == "h") {
        parsed.outcome = ParsedCommandLine::Outcome::kHelp;
        return parsed;
      }
      return malformed(fmt::format("flag provided but not defined: -{}", name));
    }
    if (flag->isBoolean) {
      bool setting = true;
      if (value) {
        auto parsedValue = parseBoolean(*value);
        if (!parsedValue) {
          return malformed(
              fmt::format("invalid boolean value \"{}\" for -{}: parse error", *value, name));
        }
        setting = *parsedValue;
      }
      *booleanTarget(parsed.flags, name) = setting;
      continue;
    }
    // Only config reaches here. Without = it takes the next argument, e.g. -config /x.json, even
    // one starting with a dash.
    if (!value) {
      if (index >= args.size()) {
        return malformed(fmt::format("flag needs an argument: -{}", name));
      }
      value = args[index++];
    }
    parsed.flags.configPath = std::string(*value);
  }
  return parsed;
}

std::string usageText(std::string_view programName) {
  std::string text = fmt::format("Usage of {}:\n", programName);
  for (const auto& flag : kFlags) {
    text += fmt::format("  -{}", flag.name);
    // Text flags show string after the name, and only config gets a default.
    if (!flag.isBoolean) text += " string";
    text += fmt::format("\n    \t{}", flag.usage);
    if (flag.name == "config") text += fmt::format(" (default \"{}\")", kDefaultConfigPath);
    text += "\n";
  }
  return text;
}

}  // namespace airlatch
