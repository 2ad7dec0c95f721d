#pragma once

#include "templates/embedded_tree.h"
#include "web/http.h"

namespace airlatch::web {

/// Serves the compiled-in tree read-only under "/static/": files with a content type by
/// extension, a directory with its index.html or a list of links, "404 page not found"
/// for anything else. No spelling of a path reaches outside the tree.
HttpHandler staticFilesHandler(const EmbeddedTree& tree);

}  // namespace airlatch::web
