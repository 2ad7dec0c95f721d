/*
 * Drives ScriptRunner against an embedded tree of small shell scripts. Each script appends its own
 * path and environment to the file named by OUT. The fixture points OUT and TMPDIR into a per-test
 * directory. It also gives the runner two disk places, place1 and place2, which are searched
 * before the embedded copy. The tests cover the temporary copy made of an embedded script, how
 * orientation and PIN reach the script, which candidate wins, and which cases return true or
 * false.
 */
#include "templates/script_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace airlatch {
namespace {

// Scripts that report where they ran from and what they were given.
const EmbeddedTree kTree({
    {"templates/lumenboard/setup.sh",
     "echo \"embedded $0 o=$AIRLATCH_ORIENTATION pin=${AIRLATCH_PIN-unset}\" >> \"$OUT\"\n"},
    {"templates/lumenboard/lumenboard.sh", "echo second-embedded >> \"$OUT\"\n"},
    {"templates/bare/index.html", "x"},
});

class ScriptRunnerTest : public ::testing::Test {
 protected:
  // setenv with overwrite 1 replaces any inherited value. TMPDIR is created up front so the
  // temporary copy lands there and tmpEmpty can prove it was removed.
  ScriptRunnerTest() {
    ::setenv("OUT", dir_.file("out").c_str(), 1);
    ::setenv("TMPDIR", dir_.file("tmp").c_str(), 1);
    std::filesystem::create_directories(dir_.file("tmp"));
  }
  // Unsets both variables so later tests in the process do not inherit them.
  ~ScriptRunnerTest() override {
    ::unsetenv("OUT");
    ::unsetenv("TMPDIR");
  }
  ScriptRunner runner(const std::string& name = "lumenboard") {
    return ScriptRunner(processes_, kTree, name, {dir_.file("place1"), dir_.file("place2")});
  }
  std::string out() {
    std::ifstream in(dir_.file("out"));
    // Reads the whole OUT file; if no script ran, the file is absent and this yields an empty
    // string.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool tmpEmpty() { return std::filesystem::is_empty(dir_.file("tmp")); }

  testing::TempDir dir_;
  ProcessRunner processes_;
  testing::LogCapture log_;
};

TEST_F(ScriptRunnerTest, EmbeddedScriptRunsFromATemporaryCopyThatIsRemoved) {
  EXPECT_TRUE(runner().executeTemplateScript(1, ""));
  // The script's $0 is a copy under TMPDIR named with the airlatch-setup- prefix.
  // ${AIRLATCH_PIN-unset} shows that an empty PIN leaves the variable unset rather than empty.
  EXPECT_EQ(out().rfind("embedded " + dir_.file("tmp") + "/airlatch-setup-", 0), 0u) << out();
  EXPECT_NE(out().find(".sh o=1 pin=unset"), std::string::npos);
  EXPECT_TRUE(tmpEmpty());
  EXPECT_TRUE(
      log_.has("Setup-Script aus eingebettetem Template verwendet: templates/lumenboard/setup.sh"));
  EXPECT_TRUE(log_.has("Template-Script erfolgreich ausgeführt"));
}

TEST_F(ScriptRunnerTest, PinIsPassedButNeverLogged) {
  EXPECT_TRUE(runner().executeTemplateScript(3, "12 34"));
  EXPECT_NE(out().find("o=3 pin=12 34"), std::string::npos);
  // A PIN containing a space arrives as one value.
  for (const auto& line : log_.lines()) EXPECT_EQ(line.find("12 34"), std::string::npos) << line;
}

TEST_F(ScriptRunnerTest, DiskPlacesComeFirstInOrder) {
  testing::TempDir& dir = dir_;
  dir.write("place2/lumenboard/lumenboard.sh", "echo place2-second >> \"$OUT\"\n");
  // A disk place beats the embedded tree even with the second script name: place2's lumenboard.sh
  // runs instead of the embedded setup.sh. Later, place1's setup.sh wins over everything in
  // place2.
  EXPECT_TRUE(runner().executeTemplateScript(0, ""));
  EXPECT_EQ(out(), "place2-second\n");
  dir.write("place2/lumenboard/setup.sh", "echo place2-setup >> \"$OUT\"\n");
  dir.write("place1/lumenboard/setup.sh", "echo place1-setup >> \"$OUT\"\n");
  EXPECT_TRUE(runner().executeTemplateScript(0, ""));
  EXPECT_EQ(out(), "place2-second\nplace1-setup\n");
}

TEST_F(ScriptRunnerTest, DirectoryAtACandidateCountsAndFailsInBash) {
  std::filesystem::create_directories(dir_.file("place1/lumenboard/setup.sh"));
  // A directory at a candidate path still counts as a found script, so the call returns true while
  // bash exits with 126.
  EXPECT_TRUE(runner().executeTemplateScript(2, ""));
  EXPECT_TRUE(log_.mentions("Template-Script-Fehler: exit status 126, stdout: , stderr: "));
}

TEST_F(ScriptRunnerTest, FailingScriptStillCountsAsRun) {
  dir_.write("place1/lumenboard/setup.sh", "echo out; echo err >&2; exit 1\n");
  // A non-zero exit still returns true; the exit status, stdout and stderr go to the log.
  EXPECT_TRUE(runner().executeTemplateScript(0, ""));
  EXPECT_TRUE(log_.has("Template-Script-Fehler: exit status 1, stdout: out\n, stderr: err\n"));
}

TEST_F(ScriptRunnerTest, InvalidOrientationOrNoScript) {
  // Only orientations 0 to 3 are accepted; -1 and 4 return false before any script is searched
  // for.
  EXPECT_FALSE(runner().executeTemplateScript(-1, ""));
  EXPECT_FALSE(runner().executeTemplateScript(4, ""));
  EXPECT_TRUE(log_.has("Ungültige Orientation: 4, überspringe Script-Ausführung"));
  EXPECT_FALSE(runner("bare").executeTemplateScript(0, ""));
  EXPECT_TRUE(
      log_.has("Kein Setup-Script gefunden für Template 'bare' (weder unter "
               "/usr/local/lib/airlatch/templates, /etc/airlatch/templates noch eingebettet)"));
  // Nothing ran in any of these cases, so OUT was never written.
  EXPECT_EQ(out(), "");
}

}  // namespace
}  // namespace airlatch
