/*
 * Turns a parsed page into output. Page::parse reads the source with parseTemplate, then
 * assignEscaping fixes each value's escaping in place. Page::render walks that tree with an
 * Executor that appends to the caller's string. It looks values up in a PageValue tree by field
 * path and writes each one through the escaper chosen at parse time. Errors carry the page name
 * and the failing node's line.
 */
#include "pages/page.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "base/text.h"
#include "base/utf8.h"
#include "pages/html_escaper.h"
#include "pages/template_parser.h"

namespace airlatch::pages {
namespace {

// Replaced for a URL whose scheme could run code or otherwise surprise the browser.
constexpr std::string_view kUnsafeUrlMarker = "#ZgotmplZ";

// Works byte by byte on the sanitized copy. Bytes of multi-byte UTF-8 sequences never equal the
// ASCII cases, so they pass through unchanged. In unquoted mode, blanks, '=' and '`' also become
// numeric references, since each could end or break an unquoted value: "a b" gives "a&#32;b".
std::string escapeWith(std::string_view text, bool unquoted) {
  std::string clean = utf8::sanitize(text);
  std::string out;
  out.reserve(clean.size());
  for (char c : clean) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      // A NUL byte becomes the UTF-8 encoding of U+FFFD.
      case '\0':
        out += "\xEF\xBF\xBD";
        break;
      default:
        if (unquoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '=' ||
                         c == '`')) {
          out += fmt::format("&#{};", static_cast<int>(c));
        } else {
          out.push_back(c);
        }
    }
  }
  return out;
}

// True when there is no colon and so no scheme to judge. "JavaScript:x" lowers to "javascript" and
// fails, while "/a:b" and "x?y:z" pass because a '/', '?' or '#' stands before the colon.
bool hasSafeScheme(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos) return true;
  // A colon after a path, query or fragment character is no scheme separator.
  if (url.substr(0, colon).find_first_of("/?#") != std::string_view::npos) return true;
  std::string scheme(url.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

// Follows each name through nested records, starting at dot. Returns null as soon as a step is not
// a record or lacks the name, so both cases surface as the same can't-evaluate error.
const PageValue* lookup(const PageValue& dot, const FieldPath& path) {
  const PageValue* current = &dot;
  for (const auto& name : path) {
    const auto* record = std::get_if<PageValue::Record>(&current->value);
    if (!record) return nullptr;
    auto found = record->find(name);
    if (found == record->end()) return nullptr;
    current = &found->second;
  }
  return current;
}

std::string describe(const FieldPath& path) {
  std::string text;
  for (const auto& name : path) text += "." + name;
  return text;
}

class Executor {
 public:
  Executor(const std::string& page, std::string& out) : page_(page), out_(out) {}

  Status run(const NodeList& nodes, const PageValue& dot) {
    for (const Node& node : nodes) {
      if (Status status = visit(node, dot); status.failed()) return status;
    }
    return Status::ok();
  }

 private:
  Status error(const Node& node, const std::string& why) const {
    return Status::error(fmt::format("template: {}:{}: {}", page_, node.line, why));
  }

  Result<const PageValue*> field(const Node& node, const PageValue& dot, const FieldPath& path) {
    const PageValue* value = lookup(dot, path);
    if (!value) return error(node, "can't evaluate field " + describe(path));
    return value;
  }

  Status visit(const Node& node, const PageValue& dot) {
    switch (node.kind) {
      case Node::Kind::kText:
        out_ += node.text;
        return Status::ok();
      case Node::Kind::kValue: {
        auto value = field(node, dot, node.field);
        if (!value.isOk()) return value.status();
        const auto* text = std::get_if<std::string>(&value.value()->value);
        if (!text) return error(node, describe(node.field) + " is not a text");
        out_ += write(*text, node.escaping);
        return Status::ok();
      }
      // Each element becomes the dot for one run of the body; an empty list prints nothing.
      case Node::Kind::kRange: {
        auto value = field(node, dot, node.field);
        if (!value.isOk()) return value.status();
        const auto* list = std::get_if<PageValue::List>(&value.value()->value);
        if (!list) return error(node, "range can't iterate over " + describe(node.field));
        for (const PageValue& element : *list) {
          if (Status s = run(node.body, element); s.failed()) return s;
        }
        return Status::ok();
      }
      // The first branch whose test holds runs and ends the node, and the else body runs only when
      // none holds. A failing test aborts before any later branch is tried.
      case Node::Kind::kIf:
        for (const Branch& branch : node.branches) {
          auto holds = test(node, dot, branch.condition);
          if (!holds.isOk()) return holds.status();
          if (holds.value()) return run(branch.body, dot);
        }
        return run(node.elseBody, dot);
    }
    return Status::ok();
  }

  Result<bool> test(const Node& node, const PageValue& dot, const Condition& condition) {
    auto value = field(node, dot, condition.field);
    if (!value.isOk()) return value.status();
    // Without eq, the field's truthiness decides. With eq, only a text field may be compared, by
    // exact byte equality.
    if (!condition.equals) return value.value()->truthy();
    const auto* text = std::get_if<std::string>(&value.value()->value);
    if (!text) return error(node, "eq compares texts only");
    return *text == *condition.equals;
  }

  static std::string write(const std::string& text, Escaping escaping) {
    switch (escaping) {
      case Escaping::kHtml:
        return escapeHtml(text);
      case Escaping::kUnquotedAttr:
        return escapeUnquotedAttribute(text);
      case Escaping::kUrlStart:
        return escapeUrl(text, true);
      case Escaping::kUrlPart:
        return escapeUrl(text, false);
    }
    // Reached only for an Escaping value outside the listed enumerators, which falls back to HTML
    // escaping.
    return escapeHtml(text);
  }

  const std::string& page_;
  std::string& out_;
};

}  // namespace

// A record counts as true even when empty, while the default-constructed value, an empty text, is
// false.
bool PageValue::truthy() const {
  if (const auto* text = std::get_if<std::string>(&value)) return !text->empty();
  if (const auto* list = std::get_if<List>(&value)) return !list->empty();
  return true;
}

std::string escapeHtml(std::string_view text) {
  return escapeWith(text, false);
}

std::string escapeUnquotedAttribute(std::string_view text) {
  return escapeWith(text, true);
}

// At the start of a URL, an unsafe scheme replaces the whole value with the marker. Otherwise
// bytes outside kKept are percent-encoded, and the HTML pass then turns the kept '&' and '\'' into
// &amp; and &#39;.
std::string escapeUrl(std::string_view text, bool atStart) {
  if (atStart && !hasSafeScheme(text)) return std::string(kUnsafeUrlMarker);
  static constexpr std::string_view kKept =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=%";
  return escapeHtml(text::percentEncode(text, kKept));
}

// Escaping is assigned on the node list after it has moved into the Page, so the returned Page
// holds the escaped tree. A parse or escaping failure yields no Page.
Result<Page> Page::parse(std::string_view name, std::string_view source) {
  auto nodes = parseTemplate(name, source);
  if (!nodes.isOk()) return nodes.status();
  Page page;
  page.name_ = std::string(name);
  page.nodes_ = std::move(nodes).value();
  if (Status escaped = assignEscaping(name, page.nodes_); escaped.failed()) return escaped;
  return page;
}

Status Page::render(const PageValue& data, std::string& out) const {
  return Executor(name_, out).run(nodes_, data);
}

}  // namespace airlatch::pages
