/*
 * Turns page source into a NodeList in one forward pass, with pos_ and line_ tracking the scan.
 * parseList collects text and actions until it meets {{end}}, {{else}} or {{else …}}, and hands
 * that word back to whichever block opened the list. The bodies of if and range recurse through
 * parseList, so nesting follows the source. Every error names the page and a line.
 */
#include "pages/template_parser.h"

#include <fmt/format.h>

#include <cctype>

#include "base/text.h"

namespace airlatch::pages {
namespace {

class Parser {
 public:
  Parser(std::string_view page, std::string_view source) : page_(page), source_(source) {}

  // A terminator left over at top level has no opening block; a stray {{end}} gives "unexpected
  // {{end}}".
  Result<NodeList> parse() {
    NodeList nodes;
    std::string terminator;
    if (Status status = parseList(nodes, terminator); status.failed()) return status;
    if (!terminator.empty()) return error(fmt::format("unexpected {{{{{}}}}}", terminator));
    return nodes;
  }

 private:
  Status error(const std::string& message) const { return errorAt(line_, message); }
  Status errorAt(int line, const std::string& message) const {
    return Status::error(fmt::format("template: {}:{}: {}", page_, line, message));
  }

  // Parses nodes until an {{else…}} or {{end}}, whose action text lands in `terminator`
  // (empty at the end of the source).
  Status parseList(NodeList& nodes, std::string& terminator) {
    while (pos_ < source_.size()) {
      size_t open = source_.find("{{", pos_);
      std::string_view text = source_.substr(
          pos_, open == std::string_view::npos ? std::string_view::npos : open - pos_);
      if (!text.empty()) {
        Node node;
        node.kind = Node::Kind::kText;
        node.line = line_;
        node.text = std::string(text);
        nodes.push_back(std::move(node));
        advance(text.size());
      }
      if (open == std::string_view::npos) break;
      size_t close = source_.find("}}", open + 2);
      if (close == std::string_view::npos) return error("unclosed action");
      // Taken before advance, so an action spanning several lines reports the line it starts on.
      int actionLine = line_;
      std::string_view action = source_.substr(open + 2, close - open - 2);
      advance(close + 2 - pos_);
      if (action.starts_with("/*")) {
        if (!action.ends_with("*/") || action.size() < 4) return error("unclosed comment");
        continue;
      }
      std::string_view words = text::trim(action);
      if (words.empty()) return error("missing value for command");
      // Trim markers such as "{{- .X}}" are refused rather than read.
      if (action.front() == '-' || action.back() == '-') {
        return error(fmt::format("unsupported action {{{{{}}}}}", action));
      }
      // Any "else …" word ends the list, and the enclosing if or range decides whether it fits
      // there.
      if (words == "end" || words == "else" || words.starts_with("else ")) {
        terminator = std::string(words);
        return Status::ok();
      }
      Node node;
      node.line = actionLine;
      Status built = buildAction(words, node);
      if (built.failed()) return built;
      nodes.push_back(std::move(node));
    }
    terminator.clear();
    return Status::ok();
  }

  Status buildAction(std::string_view words, Node& node) {
    if (words.starts_with("if ")) return buildIf(words.substr(3), node);
    if (words.starts_with("range ")) {
      node.kind = Node::Kind::kRange;
      if (Status s = parseField(text::trim(words.substr(6)), node.field); s.failed()) return s;
      std::string terminator;
      if (Status s = parseList(node.body, terminator); s.failed()) return s;
      // An else inside a range, or the source ending first, is reported at the range's own line.
      if (terminator != "end") return errorAt(node.line, "range without {{end}}");
      return Status::ok();
    }
    node.kind = Node::Kind::kValue;
    return parseField(words, node.field);
  }

  Status buildIf(std::string_view firstCondition, Node& node) {
    node.kind = Node::Kind::kIf;
    std::string condition(firstCondition);
    while (true) {
      Branch branch;
      if (Status s = parseCondition(text::trim(condition), branch.condition); s.failed()) return s;
      std::string terminator;
      if (Status s = parseList(branch.body, terminator); s.failed()) return s;
      node.branches.push_back(std::move(branch));
      if (terminator == "end") return Status::ok();
      // The text after "else if " becomes the next branch's condition and is parsed like the first
      // one.
      if (terminator.starts_with("else if ")) {
        condition = terminator.substr(8);
        continue;
      }
      if (terminator == "else") {
        std::string end;
        if (Status s = parseList(node.elseBody, end); s.failed()) return s;
        if (end != "end") return errorAt(node.line, "if without {{end}}");
        return Status::ok();
      }
      // An empty terminator means the source ended inside the if; any other word, such as "else
      // foo", is unexpected.
      if (terminator.empty()) return errorAt(node.line, "if without {{end}}");
      return error("unexpected {{" + terminator + "}}");
    }
  }

  // Accepts ".Field" or eq .Field "text": eq .Mode "dark" stores the field Mode and equals "dark".
  // The literal may not hold a quote or a backslash, so no unescaping is needed.
  Status parseCondition(std::string_view words, Condition& condition) {
    if (!words.starts_with("eq ")) return parseField(words, condition.field);
    words = text::trim(words.substr(3));
    size_t space = words.find(' ');
    if (space == std::string_view::npos) return error("eq needs a field and a text");
    if (Status s = parseField(words.substr(0, space), condition.field); s.failed()) return s;
    std::string_view literal = text::trim(words.substr(space + 1));
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"' ||
        literal.substr(1, literal.size() - 2).find_first_of("\"\\") != std::string_view::npos) {
      return error(fmt::format("eq needs a quoted text, not {}", literal));
    }
    condition.equals = std::string(literal.substr(1, literal.size() - 2));
    return Status::ok();
  }

  // Needs a leading dot and at least one name. After splitting on dots, each name must start with
  // an upper-case letter and hold only letters, digits or '_'. ".User.Name" gives {User, Name},
  // while ".", ".user" and ".A..B" fail.
  Status parseField(std::string_view words, FieldPath& field) {
    if (words.size() < 2 || words.front() != '.') {
      return error(fmt::format("unsupported action {{{{{}}}}}", words));
    }
    for (std::string_view name : text::split(words.substr(1), '.')) {
      bool valid = !name.empty() && std::isupper(static_cast<unsigned char>(name.front()));
      for (char c : name)
        valid = valid && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
      if (!valid) return error(fmt::format("bad field name {}", words));
      field.emplace_back(name);
    }
    return Status::ok();
  }

  // Counts the newlines being passed so that line_ matches the new position.
  void advance(size_t count) {
    for (size_t i = 0; i < count; ++i) {
      if (source_[pos_ + i] == '\n') ++line_;
    }
    pos_ += count;
  }

  std::string_view page_;
  std::string_view source_;
  size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

Result<NodeList> parseTemplate(std::string_view pageName, std::string_view source) {
  return Parser(pageName, source).parse();
}

}  // namespace airlatch::pages
