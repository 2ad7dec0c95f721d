/*
 * Checks files::replaceFile, which writes a whole file with a given permission mode, using
 * files::readWhole to read it back. Each test makes its own temporary directory, writes through
 * replaceFile and then checks the content, the mode bits and the entries left in the directory.
 */
#include "base/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace airlatch {
namespace {

namespace fs = std::filesystem;

// Uses lstat so a symbolic link reports its own mode, not its target's. The call's result is not
// checked, so a missing path gives the zero-initialised mode.
mode_t modeOf(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode;
}

TEST(ReplaceFile, WritesContentWithExactMode) {
  testing::TempDir dir;
  std::string path = dir.file("hostapd.conf");
  ASSERT_TRUE(files::replaceFile(path, "a=b\n", 0600).isOk());
  EXPECT_EQ(files::readWhole(path).value(), "a=b\n");
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
  // file-type bits, so the result compares directly with 0600.
  EXPECT_EQ(modeOf(path) & 07777, 0600u);
  ASSERT_TRUE(files::replaceFile(dir.file("dnsmasq.conf"), "x\n", 0644).isOk());
  EXPECT_EQ(modeOf(dir.file("dnsmasq.conf")) & 07777, 0644u);
}

TEST(ReplaceFile, OlderWiderFileEndsWithTheNarrowMode) {
  testing::TempDir dir;
  // The old file is created with every permission bit set, and replaceFile must still leave
  // exactly 0600 rather than keep the wider mode.
  std::string path = dir.write("hostapd.conf", "old", fs::perms::all);
  ASSERT_TRUE(files::replaceFile(path, "new", 0600).isOk());
  EXPECT_EQ(modeOf(path) & 07777, 0600u);
  EXPECT_EQ(files::readWhole(path).value(), "new");
  // Exactly one entry remains, so no temporary or backup file is left beside the replaced one.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
}

TEST(ReplaceFile, SymbolicLinkIsReplacedAndItsTargetUntouched) {
  testing::TempDir dir;
  std::string target = dir.write("precious", "keep me");
  std::string path = dir.file("hostapd.conf");
  fs::create_symlink(target, path);
  ASSERT_TRUE(files::replaceFile(path, "generated", 0600).isOk());
  // The link itself is replaced by a regular file, so the write never goes through it to the
  // target.
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(files::readWhole(path).value(), "generated");
  EXPECT_EQ(files::readWhole(target).value(), "keep me");
}

TEST(ReplaceFile, MissingDirectoryIsAnError) {
  testing::TempDir dir;
  Status status = files::replaceFile(dir.file("missing/hostapd.conf"), "x", 0600);
  EXPECT_EQ(status.text(),
            "open " + dir.file("missing/hostapd.conf") + ": No such file or directory");
}

}  // namespace
}  // namespace airlatch
