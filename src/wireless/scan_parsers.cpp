#include "wireless/scan_parsers.h"

#include <optional>

#include "base/text.h"

namespace airlatch {
namespace {

// A hidden network shows no name, or one of zero bytes only.
bool isHidden(const std::string& ssid) {
  return ssid.find_first_not_of('\0') == std::string::npos;
}

// iwlist and iw print every byte of a name that they cannot show as "\xHH"; the network's
// real name is the bytes, which a phone must show and NetworkManager must be given.
std::string decodeHexEscapes(std::string_view escaped) {
  std::string bytes;
  bytes.reserve(escaped.size());
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\\' && i + 3 < escaped.size() && escaped[i + 1] == 'x' &&
        text::hexDigitValue(escaped[i + 2]) >= 0 && text::hexDigitValue(escaped[i + 3]) >= 0) {
      bytes.push_back(static_cast<char>(text::hexDigitValue(escaped[i + 2]) * 16 +
                                        text::hexDigitValue(escaped[i + 3])));
      i += 3;
    } else {
      bytes.push_back(escaped[i]);
    }
  }
  return bytes;
}

// nmcli's terse fields, split at the colons it did not escape; "\:" and "\\" stand for
// the characters themselves.
std::vector<std::string> splitTerseFields(std::string_view line) {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      fields.back().push_back(line[++i]);
    } else if (line[i] == ':') {
      fields.emplace_back();
    } else {
      fields.back().push_back(line[i]);
    }
  }
  return fields;
}

// Collects records in output order, keeping the first of each name.
class RecordCollector {
 public:
  explicit RecordCollector(SeenSSIDs& seen) : seen_(seen) {}

  WifiNetwork& current() { return current_; }
  void finish() {
    if (!isHidden(current_.SSID) && seen_.insert(current_.SSID).second) {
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

// iwlist quotes the name without escaping quotes inside it: the name runs from the first
// to the last quote.
std::string essidValue(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  return decodeHexEscapes(value);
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
      records.current().SSID = essidValue(line.substr(6));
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
      records.current().SSID = decodeHexEscapes(text::trim(line.substr(5)));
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
    auto fields = splitTerseFields(line);
    if (fields.size() < 3 || isHidden(fields[0])) continue;
    std::string ssid(fields[0]);
    if (!seen.insert(ssid).second) continue;
    result.push_back({ssid, fields[1] + "%", fields[2]});
  }
  return result;
}

}  // namespace airlatch
