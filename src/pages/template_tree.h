#pragma once
// The parsed form of a page: text and actions, each action carrying the escaping its place
// in the HTML needs (decided at parse time by the escaper).

#include <optional>
#include <string>
#include <vector>

namespace airlatch::pages {

/// How a value is written where it stands.
enum class Escaping {
  kHtml,          ///< element text, RCDATA, quoted attribute values
  kUnquotedAttr,  ///< an unquoted attribute value: blanks and quotes escaped too
  kUrlStart,      ///< the start of a URL attribute: unsafe schemes replaced, then escaped
  kUrlPart,       ///< later in a URL attribute: percent-encoded, then escaped
};

/// `.Field` or `.Field.Sub`: the names after the dot.
using FieldPath = std::vector<std::string>;

/// `.Field` (true when not empty) or `eq .Field "text"`.
struct Condition {
  FieldPath field;
  std::optional<std::string> equals;
};

struct Node;
using NodeList = std::vector<Node>;

struct Branch {
  Condition condition;
  NodeList body;
};

struct Node {
  enum class Kind { kText, kValue, kIf, kRange };
  Kind kind = Kind::kText;
  int line = 1;
  std::string text;                     ///< kText
  FieldPath field;                      ///< kValue, kRange
  Escaping escaping = Escaping::kHtml;  ///< kValue
  std::vector<Branch> branches;         ///< kIf: `if` and each `else if`
  NodeList elseBody;                    ///< kIf
  NodeList body;                        ///< kRange
};

}  // namespace airlatch::pages
