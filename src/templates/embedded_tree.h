#pragma once
// The read-only file tree compiled into the program. Its root holds the one directory
// "templates". Paths are slash-separated and relative: no "." or ".." element, no empty
// element, no leading or trailing slash ("." alone names the root). Nothing can reach
// outside the tree.

#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace airlatch {

struct EmbeddedFile {
  std::string_view path;  ///< e.g. "templates/default/index.html"
  std::string_view data;
};

/// The files generated from the templates/ folder at build time.
const std::vector<EmbeddedFile>& embeddedFiles();

class EmbeddedTree {
 public:
  struct Entry {
    std::string name;
    bool isDirectory = false;
  };
  enum class Kind { kMissing, kFile, kDirectory };

  /// A tree over the given files (tests build small ones).
  explicit EmbeddedTree(std::vector<EmbeddedFile> files);
  /// The tree compiled into the program.
  static const EmbeddedTree& compiledIn();

  static bool isValidPath(std::string_view path);

  Kind kindOf(std::string_view path) const;
  /// The entries of a directory in name order. Fails for an invalid path, a file or a
  /// directory that does not exist.
  Result<std::vector<Entry>> list(std::string_view directory) const;
  /// The bytes of a file. Fails for an invalid path, a directory or a missing file.
  Result<std::string_view> read(std::string_view path) const;
  /// Paths of the files that match `pattern` ("dir/*.html": the wildcard only in the last
  /// element), in name order. A directory that cannot be listed matches nothing.
  std::vector<std::string> glob(std::string_view pattern) const;

 private:
  std::vector<EmbeddedFile> files_;  // sorted by path
};

}  // namespace airlatch
