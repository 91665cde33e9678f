// The accuracy of the shipped weights, end to end: the bundled example page
// recognised as a user runs it,
//   lumiro recognize data/example.bmp -w data/weights.nn
// and its standard output compared with data/example.txt glyph by glyph,
// white space aside (the glyph error of tools/training/error_rates, as
// `lumiro-dev eval` counts it).  docs/training.md documents one glyph error on
// this page (the "?." of its question mark); any more fails.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_util.h"
#include "tools/training/error_rates.h"

extern char** environ;

namespace lumiro {
namespace {

namespace fs = std::filesystem;

// Glyph errors of data/example.bmp with data/weights.nn (docs/training.md).
constexpr size_t kDocumentedGlyphErrors = 1;
// Glyphs of data/example.txt without white space.
constexpr size_t kExampleGlyphs = 918;

struct Outcome {
  int status = -1;  // exit status; 128 + N when killed by signal N
  std::string out, err;
};

// Runs the `lumiro` command with `args`, standard output and error into
// files of `dir`, standard input from /dev/null.
Outcome RunLumiro(const std::vector<std::string>& args, const test::TempDir& dir) {
  const std::string outPath = dir.File("stdout"), errPath = dir.File("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<std::string> all = {LUMIRO_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  Outcome o;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, LUMIRO_BINARY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << LUMIRO_BINARY << ": cannot be run: " << spawned;
    return o;
  }
  int wstatus = 0;
  if (waitpid(pid, &wstatus, 0) != pid) {
    ADD_FAILURE() << "waitpid failed";
    return o;
  }
  o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  o.out = test::ReadFile(outPath);
  o.err = test::ReadFile(errPath);
  return o;
}

TEST(ExamplePageTest, ShippedWeightsReadItWithTheDocumentedGlyphErrors) {
  const std::string data = LUMIRO_SOURCE_DATA_DIR;
  // The page, its truth and the weights are part of the repository: a
  // missing one is a failure, not a reason to skip.
  for (const char* name : {"example.bmp", "example.txt", "weights.nn"})
    ASSERT_TRUE(fs::is_regular_file(data + "/" + name)) << data << "/" << name << " is missing";
  const std::string truth = test::ReadFile(data + "/example.txt");
  ASSERT_EQ(training::RemoveWhiteSpace(truth).size(), kExampleGlyphs);

  test::TempDir dir;
  const Outcome run =
      RunLumiro({"recognize", data + "/example.bmp", "-w", data + "/weights.nn"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");

  const training::ErrorCount glyphs = training::CompareTexts(truth, run.out).glyphs;
  EXPECT_EQ(glyphs.length, kExampleGlyphs);
  std::string edits;  // the first few, for the failure message
  const std::vector<training::GlyphEdit> all = training::GlyphEdits(truth, run.out);
  for (size_t k = 0; k < all.size() && k < 20; ++k) {
    edits += std::string(" ") + static_cast<char>(all[k].truth != 0 ? all[k].truth : '_') + "->" +
             static_cast<char>(all[k].recognised != 0 ? all[k].recognised : '_');
  }
  EXPECT_LE(glyphs.errors, kDocumentedGlyphErrors)
      << "glyph errors (truth->read, _ = nothing):" << edits << "\nrecognised text:\n"
      << run.out;
}

}  // namespace
}  // namespace lumiro
