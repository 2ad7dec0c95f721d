#include "wireless/scan_parsers.h"

#include <optional>

#include "base/text.h"

namespace airlatch {
namespace {

// Collects records in output order, keeping the first of each name.
class RecordCollector {
 public:
  explicit RecordCollector(SeenSSIDs& seen) : seen_(seen) {}

  WifiNetwork& current() { return current_; }
  void finish() {
    if (!current_.SSID.empty() && seen_.insert(current_.SSID).second) {
      result_.push_back(current_);
    }
    current_ = WifiNetwork{};
  }
  NetworkList take() {
    finish();
    return std::move(result_);
  }

 private:
  SeenSSIDs& seen_;
  WifiNetwork current_;
  NetworkList result_;
};

std::string stripQuotes(std::string_view value) {
  while (!value.empty() && value.front() == '"') value.remove_prefix(1);
  while (!value.empty() && value.back() == '"') value.remove_suffix(1);
  return std::string(value);
}

// The text after `marker` cut before its first blank, unless the blank comes first.
std::optional<std::string> cutAtBlank(std::string_view rest) {
  auto blank = rest.find(' ');
  if (blank == std::string_view::npos || blank == 0) return std::nullopt;
  return std::string(rest.substr(0, blank));
}

void applyIwlistSignal(std::string_view line, WifiNetwork& network) {
  constexpr std::string_view kEquals = "Signal level=";
  constexpr std::string_view kColon = "Signal level:";
  if (auto at = line.find(kEquals); at != std::string_view::npos) {
    std::string_view rest = line.substr(at + kEquals.size());
    network.Signal = cutAtBlank(rest).value_or(std::string(rest));
  } else if (auto colon = line.find(kColon); colon != std::string_view::npos) {
    if (auto cut = cutAtBlank(line.substr(colon + kColon.size()))) network.Signal = *cut;
  }
}

void applyIwlistSecurity(std::string_view line, WifiNetwork& network) {
  if (text::contains(line, "WPA2")) {
    network.Security = "WPA2";
  } else if (text::contains(line, "WPA")) {
    if (network.Security.empty()) network.Security = "WPA";
  } else if (text::contains(line, "WEP")) {
    if (network.Security.empty()) network.Security = "WEP";
  }
}

}  // namespace

NetworkList parseIwlistOutput(std::string_view output, SeenSSIDs& seen) {
  RecordCollector records(seen);
  for (std::string_view rawLine : text::split(output, '\n')) {
    std::string_view line = text::trim(rawLine);
    if (line.starts_with("Cell ")) {
      records.finish();
    } else if (line.starts_with("ESSID:")) {
      records.current().SSID = stripQuotes(line.substr(6));
    } else if (text::contains(line, "Signal level")) {
      applyIwlistSignal(line, records.current());
    } else {
      applyIwlistSecurity(line, records.current());
    }
  }
  return records.take();
}

NetworkList parseIwOutput(std::string_view output, SeenSSIDs& seen) {
  RecordCollector records(seen);
  for (std::string_view rawLine : text::split(output, '\n')) {
    std::string_view line = text::trim(rawLine);
    if (line.starts_with("BSS ")) {
      records.finish();
    } else if (line.starts_with("SSID:")) {
      records.current().SSID = std::string(text::trim(line.substr(5)));
    } else if (line.starts_with("signal:")) {
      records.current().Signal = std::string(text::trim(line.substr(7)));
    } else if (text::contains(line, "WPA") || text::contains(line, "RSN")) {
      records.current().Security = "WPA2";
    }
  }
  return records.take();
}

NetworkList parseNmcliTerse(std::string_view output, SeenSSIDs& seen) {
  NetworkList result;
  for (std::string_view line : text::split(output, '\n')) {
    auto fields = text::split(line, ':');
    if (fields.size() < 3 || fields[0].empty()) continue;
    std::string ssid(fields[0]);
    if (!seen.insert(ssid).second) continue;
    result.push_back({ssid, std::string(fields[1]) + "%", std::string(fields[2])});
  }
  return result;
}

}  // namespace airlatch
