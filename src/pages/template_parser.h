#pragma once
// Reads the template language of the pages:
//   {{.Field}}  {{if .Field}} … {{else if eq .Field "text"}} … {{else}} … {{end}}
//   {{range .List}} … {{end}}  {{/* comment */}}
// Anything else is an error naming the page and the line.

#include <string_view>

#include "base/status.h"
#include "pages/template_tree.h"

namespace airlatch::pages {

Result<NodeList> parseTemplate(std::string_view pageName, std::string_view source);

}  // namespace airlatch::pages
