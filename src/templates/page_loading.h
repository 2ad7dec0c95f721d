#pragma once
// Parses the pages of the active template at start-up.

#include <string>

#include "base/status.h"
#include "pages/page.h"
#include "templates/embedded_tree.h"

namespace airlatch {

/// Every ".html" directly in templates/<name>/, by file name. Fails when there is none or
/// one does not parse; the error's text is then the whole fatal log line.
Result<pages::PageSet> loadPages(const EmbeddedTree& tree, const std::string& templateName);

}  // namespace airlatch
