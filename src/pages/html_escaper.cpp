/*
 * Chooses an escaping mode for each value placeholder in a parsed page template by tracking an
 * HTML tokenizer state through the literal text around it. Escaper walks the node tree. Text nodes
 * advance a shared Context through scan, and value nodes read the current state to set their
 * escaping or reject the position. Range and if nodes are checked so that every path through them
 * ends in the same context. The first error stops the walk and names the page and line.
 */
#include "pages/html_escaper.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace airlatch::pages {
namespace {

enum class State {
  kText,         // element content
  kRcdata,       // title, textarea: text up to the end tag
  kRawText,      // script, style: no value may stand here
  kComment,      // <!-- … -->
  kTagName,      // right after "<" or "</"
  kTag,          // inside a tag, between attributes
  kAttrName,     // reading an attribute's name
  kAfterName,    // after the name: "=" or the next attribute
  kBeforeValue,  // after "="
  kAttrValue,    // inside a value
};

enum class Quote { kNone, kDouble, kSingle };
enum class AttrKind { kPlain, kUrl, kScript, kStyle };

// Everything carried from one text chunk to the next. Contexts are compared whole with ==, so loop
// and branch ends must match in every field, element and attribute names included.
struct Context {
  State state = State::kText;
  Quote quote = Quote::kNone;
  AttrKind attr = AttrKind::kPlain;
  bool valueStarted = false;  // text already written into the attribute value
  std::string element;        // the tag being read, or the raw/RCDATA element we are in
  std::string attrName;
  bool endTag = false;

  bool operator==(const Context&) const = default;
};

std::string lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

// Names arrive lower-cased. Any name starting with "on", such as "onclick", counts as an event
// handler, and this is checked before the URL list.
AttrKind kindOf(const std::string& name) {
  static constexpr std::array<std::string_view, 14> kUrlAttributes{
      "action",     "archive", "background", "cite",     "classid",  "codebase", "data",
      "formaction", "href",    "icon",       "longdesc", "manifest", "poster",   "src"};
  if (name.starts_with("on")) return AttrKind::kScript;
  if (name == "style") return AttrKind::kStyle;
  if (std::find(kUrlAttributes.begin(), kUrlAttributes.end(), name) != kUrlAttributes.end()) {
    return AttrKind::kUrl;
  }
  return AttrKind::kPlain;
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The state after the tag's closing ">".
void closeTag(Context& context) {
  // The element and end-tag flag are copied before the reset, so after <script> or <title> the
  // context remembers which end tag closes it. Every other tag returns to plain text.
  std::string element = context.element;
  bool endTag = context.endTag;
  context = Context{};
  if (endTag) return;
  if (element == "script" || element == "style") {
    context.state = State::kRawText;
    context.element = element;
  } else if (element == "title" || element == "textarea") {
    context.state = State::kRcdata;
    context.element = element;
  }
}

// Advances `context` over one chunk of literal page text.
void scan(std::string_view text, Context& c) {
  size_t i = 0;
  while (i < text.size()) {
    char ch = text[i];
    switch (c.state) {
      case State::kText:
        // Comment openers are tested before tags. A "<" not followed by a letter or "/" stays
        // text, as in "a < b".
        if (text.substr(i).starts_with("<!--")) {
          c.state = State::kComment;
          i += 4;
        } else if (ch == '<' && i + 1 < text.size() &&
                   (std::isalpha(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '/')) {
          c.state = State::kTagName;
          c.endTag = text[i + 1] == '/';
          c.element.clear();
          i += c.endTag ? 2 : 1;
        } else {
          ++i;
        }
        break;
      case State::kRcdata:
      case State::kRawText: {
        // Only the element's own end tag leaves raw or RCDATA text, compared case-insensitively:
        // inside <script>, "</SCRIPT" matches but "</div" does not. Only the "</" is consumed
        // here.
        std::string closing = "</" + c.element;
        if (lower(text.substr(i, closing.size())) == closing) {
          c.state = State::kTagName;
          c.endTag = true;
          i += 2;
        } else {
          ++i;
        }
        break;
      }
      case State::kComment:
        if (text.substr(i).starts_with("-->")) {
          c = Context{};
          i += 3;
        } else {
          ++i;
        }
        break;
      case State::kTagName:
        if (isSpace(ch) || ch == '>' || ch == '/') {
          c.element = lower(c.element);
          c.state = State::kTag;
        } else {
          c.element.push_back(ch);
          ++i;
        }
        break;
      case State::kTag:
        if (ch == '>') {
          closeTag(c);
          ++i;
        } else if (isSpace(ch) || ch == '/') {
          ++i;
        } else {
          c.state = State::kAttrName;
          c.attrName.clear();
        }
        break;
      case State::kAttrName:
        if (isSpace(ch) || ch == '=' || ch == '>' || ch == '/') {
          c.attrName = lower(c.attrName);
          c.state = State::kAfterName;
        } else {
          c.attrName.push_back(ch);
          ++i;
        }
        break;
      case State::kAfterName:
        if (isSpace(ch)) {
          ++i;
        } else if (ch == '=') {
          c.state = State::kBeforeValue;
          ++i;
        } else {
          // An attribute without "=" ends here, and the current character is read again in kTag.
          c.state = State::kTag;
        }
        break;
      case State::kBeforeValue:
        if (isSpace(ch)) {
          ++i;
          break;
        }
        // The kind is fixed when the value starts. A ">" right after "=" closes the tag with an
        // empty value.
        c.attr = kindOf(c.attrName);
        c.valueStarted = false;
        c.state = State::kAttrValue;
        if (ch == '"' || ch == '\'') {
          c.quote = ch == '"' ? Quote::kDouble : Quote::kSingle;
          ++i;
        } else if (ch == '>') {
          closeTag(c);
          ++i;
        } else {
          c.quote = Quote::kNone;
        }
        break;
      case State::kAttrValue: {
        // Unquoted values end at white space or ">"; the ">" is left unconsumed so that kTag
        // closes the tag.
        bool ends = (c.quote == Quote::kDouble && ch == '"') ||
                    (c.quote == Quote::kSingle && ch == '\'') ||
                    (c.quote == Quote::kNone && (isSpace(ch) || ch == '>'));
        if (!ends) {
          c.valueStarted = true;
          ++i;
          break;
        }
        c.state = State::kTag;
        c.quote = Quote::kNone;
        c.attr = AttrKind::kPlain;
        if (ch != '>') ++i;
        break;
      }
    }
  }
}

class Escaper {
 public:
  explicit Escaper(std::string_view page) : page_(page) {}

  // Stops at the first failing node, and nodes before it may already have their escaping set.
  Status walk(NodeList& nodes, Context& context) {
    for (Node& node : nodes) {
      Status status = visit(node, context);
      if (status.failed()) return status;
    }
    return Status::ok();
  }

 private:
  Status error(const Node& node, std::string_view why) const {
    return Status::error(fmt::format("template: {}:{}: {}", page_, node.line, why));
  }

  Status visit(Node& node, Context& context) {
    switch (node.kind) {
      case Node::Kind::kText:
        scan(node.text, context);
        return Status::ok();
      case Node::Kind::kValue:
        return placeValue(node, context);
      case Node::Kind::kRange: {
        // The body runs on a copy and must end where it began, since a loop may run any number of
        // times, zero included. A body that opens "<a href=" and stops there fails.
        Context end = context;
        if (Status s = walk(node.body, end); s.failed()) return s;
        if (!(end == context)) return error(node, "{{range}} ends in another HTML context");
        return Status::ok();
      }
      case Node::Kind::kIf: {
        Context start = context;
        std::optional<Context> common;
        // Every branch and the else body start from the same context; the first end becomes the
        // reference and each later one must equal it. The else body is checked even when empty, so
        // a branch that changes context fails unless the else does the same.
        auto merge = [&](NodeList& body) -> Status {
          Context end = start;
          if (Status s = walk(body, end); s.failed()) return s;
          if (common && !(*common == end)) {
            return error(node, "{{if}} branches end in different HTML contexts");
          }
          common = end;
          return Status::ok();
        };
        for (Branch& branch : node.branches) {
          if (Status s = merge(branch.body); s.failed()) return s;
        }
        if (Status s = merge(node.elseBody); s.failed()) return s;
        // common is set at this point, because the else body is always merged last.
        context = *common;
        return Status::ok();
      }
    }
    return Status::ok();
  }

  Status placeValue(Node& node, Context& context) {
    switch (context.state) {
      case State::kText:
      case State::kRcdata:
        node.escaping = Escaping::kHtml;
        return Status::ok();
      case State::kBeforeValue:
        // A value placed right after "=" starts an unquoted value, set up as scan would for a
        // first character.
        context.attr = kindOf(context.attrName);
        context.quote = Quote::kNone;
        context.valueStarted = false;
        context.state = State::kAttrValue;
        [[fallthrough]];
      case State::kAttrValue:
        if (context.attr == AttrKind::kScript || context.attr == AttrKind::kStyle) {
          return error(node,
                       fmt::format("no value may stand in the attribute {}", context.attrName));
        }
        if (context.attr == AttrKind::kUrl) {
          // The first piece of a URL value gets kUrlStart and later pieces get kUrlPart. For
          // example, href="{{a}}/x{{b}}" gives kUrlStart, then kUrlPart. Setting valueStarted on
          // placement makes a following value count as a later piece.
          node.escaping = context.valueStarted ? Escaping::kUrlPart : Escaping::kUrlStart;
        } else {
          // Unquoted plain values get their own escaping, since white space would end them; quoted
          // ones take HTML escaping.
          node.escaping = context.quote == Quote::kNone ? Escaping::kUnquotedAttr : Escaping::kHtml;
        }
        context.valueStarted = true;
        return Status::ok();
      case State::kRawText:
        return error(node, fmt::format("no value may stand inside <{}>", context.element));
      case State::kComment:
        return error(node, "no value may stand inside an HTML comment");
      default:
        return error(node, "no value may stand in a tag or attribute name");
    }
  }

  std::string_view page_;
};

}  // namespace

Status assignEscaping(std::string_view pageName, NodeList& nodes) {
  Context context;
  return Escaper(pageName).walk(nodes, context);
}

}  // namespace airlatch::pages
