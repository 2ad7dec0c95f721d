#pragma once
// The data a page is rendered with: a small tree of texts, lists and records.

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace airlatch::pages {

struct PageValue {
  using List = std::vector<PageValue>;
  using Record = std::map<std::string, PageValue>;

  PageValue() : value(std::string()) {}
  PageValue(std::string text) : value(std::move(text)) {}    // NOLINT: implicit by design
  PageValue(const char* text) : value(std::string(text)) {}  // NOLINT
  PageValue(List list) : value(std::move(list)) {}           // NOLINT
  PageValue(Record record) : value(std::move(record)) {}     // NOLINT

  /// Non-empty text, non-empty list, or any record.
  bool truthy() const;

  std::variant<std::string, List, Record> value;
};

}  // namespace airlatch::pages
