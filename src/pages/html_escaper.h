#pragma once
// Follows the HTML around every action of a parsed page and fixes, once and for all, how
// the action's value is escaped there. A value may stand in element text, in RCDATA
// (title, textarea) and in attribute values (quoted or not; URL attributes are filtered);
// anywhere else — script, style, comments, event-handler or style attributes, tag or
// attribute names — the page is refused, as is an {{if}} whose branches, or a {{range}}
// whose body, end in another place than they began.

#include <string_view>

#include "base/status.h"
#include "pages/template_tree.h"

namespace airlatch::pages {

/// Sets the escaping of every value action in `nodes`; fails for an unsafe page.
Status assignEscaping(std::string_view pageName, NodeList& nodes);

}  // namespace airlatch::pages
