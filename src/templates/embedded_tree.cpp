/*
 * Serves a sorted, read-only list of path/data pairs as a directory tree. Directories are not
 * stored; they are implied by file paths that start with "name/". kindOf, list and read all
 * validate the path first and then scan files_. glob lists one directory and filters its entries
 * with fnmatch.
 */
#include "templates/embedded_tree.h"

#include <fnmatch.h>

#include <algorithm>
#include <set>

#include "base/text.h"

namespace airlatch {
namespace {

// The root "." has the empty prefix, so every file lies below it.
std::string prefixOf(std::string_view directory) {
  return directory == "." ? std::string() : std::string(directory) + "/";
}

}  // namespace

EmbeddedTree::EmbeddedTree(std::vector<EmbeddedFile> files) : files_(std::move(files)) {
  std::sort(files_.begin(), files_.end(),
            [](const auto& a, const auto& b) { return a.path < b.path; });
}

const EmbeddedTree& EmbeddedTree::compiledIn() {
  static const EmbeddedTree tree(embeddedFiles());
  return tree;
}

bool EmbeddedTree::isValidPath(std::string_view path) {
  if (path == ".") return true;
  if (path.empty()) return false;
  for (std::string_view element : text::split(path, '/')) {
    if (element.empty() || element == "." || element == "..") return false;
    if (element.find('\0') != std::string_view::npos) return false;
  }
  return true;
}

// A path names a file on an exact match, and a directory when some file path starts with it plus
// '/'; "templates" is a directory because of "templates/a/x.html".
EmbeddedTree::Kind EmbeddedTree::kindOf(std::string_view path) const {
  if (!isValidPath(path)) return Kind::kMissing;
  if (path == ".") return Kind::kDirectory;
  std::string prefix = prefixOf(path);
  for (const auto& file : files_) {
    if (file.path == path) return Kind::kFile;
    if (file.path.starts_with(prefix)) return Kind::kDirectory;
  }
  return Kind::kMissing;
}

Result<std::vector<EmbeddedTree::Entry>> EmbeddedTree::list(std::string_view directory) const {
  std::string name(directory);
  if (!isValidPath(directory)) return Status::error("open " + name + ": invalid argument");
  if (kindOf(directory) == Kind::kFile)
    return Status::error("readdir " + name + ": not a directory");
  if (kindOf(directory) == Kind::kMissing) {
    return Status::error("open " + name + ": file does not exist");
  }
  std::string prefix = prefixOf(directory);
  std::set<std::string> directories, regularFiles;
  // Only the first element after the prefix counts: "templates/a/x.html" listed under "templates"
  // adds the directory "a", and the sets drop duplicates.
  for (const auto& file : files_) {
    if (!file.path.starts_with(prefix)) continue;
    std::string_view rest = file.path.substr(prefix.size());
    auto slash = rest.find('/');
    if (slash == std::string_view::npos) {
      regularFiles.emplace(rest);
    } else {
      directories.emplace(rest.substr(0, slash));
    }
  }
  std::vector<Entry> entries;
  for (const auto& dir : directories) entries.push_back({dir, true});
  for (const auto& file : regularFiles) entries.push_back({file, false});
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  return entries;
}

Result<std::string_view> EmbeddedTree::read(std::string_view path) const {
  std::string name(path);
  if (!isValidPath(path)) return Status::error("open " + name + ": invalid argument");
  for (const auto& file : files_) {
    if (file.path == path) return file.data;
  }
  // Reached when no file matches exactly, to tell a directory apart from a missing path.
  if (kindOf(path) == Kind::kDirectory) return Status::error("read " + name + ": is a directory");
  return Status::error("open " + name + ": file does not exist");
}

std::vector<std::string> EmbeddedTree::glob(std::string_view pattern) const {
  std::vector<std::string> matches;
  auto slash = pattern.rfind('/');
  std::string directory(slash == std::string_view::npos ? "." : pattern.substr(0, slash));
  std::string namePattern(slash == std::string_view::npos ? pattern : pattern.substr(slash + 1));
  auto entries = list(directory);
  if (!entries.isOk()) return matches;
  for (const auto& entry : entries.value()) {
    if (::fnmatch(namePattern.c_str(), entry.name.c_str(), FNM_PATHNAME | FNM_PERIOD) == 0) {
      matches.push_back(prefixOf(directory) + entry.name);
    }
  }
  return matches;
}

}  // namespace airlatch
