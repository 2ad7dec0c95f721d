#pragma once
// A parsed, escaped page and the set of pages of one template.

#include <map>
#include <string>
#include <string_view>

#include "base/status.h"
#include "pages/page_value.h"
#include "pages/template_tree.h"

namespace airlatch::pages {

class Page {
 public:
  /// Parses `source` and fixes every value's escaping; fails for a page that does not parse
  /// or would print a value where it cannot be escaped safely.
  static Result<Page> parse(std::string_view name, std::string_view source);

  /// Renders with `data` as the dot. Fails when a field is missing or of the wrong kind;
  /// what was rendered before the failure is in `out`.
  Status render(const PageValue& data, std::string& out) const;

  const std::string& name() const { return name_; }

 private:
  std::string name_;
  NodeList nodes_;
};

/// The pages of the active template, by file name ("index.html").
using PageSet = std::map<std::string, Page>;

/// The escapers, exposed for tests.
std::string escapeHtml(std::string_view text);
std::string escapeUnquotedAttribute(std::string_view text);
std::string escapeUrl(std::string_view text, bool atStart);

}  // namespace airlatch::pages
