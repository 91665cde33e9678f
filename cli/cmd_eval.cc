// cmd_eval.cc - `lumiro eval`: recognises pages that have their truth
// beside them and reports glyph, character and word error rates.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "cli/training_setup.h"
#include "engine/shipped_weights.h"
#include "engine/bitmap_import.h"
#include "engine/recognition.h"
#include "platform/platform.h"
#include "tools/training/error_rates.h"

namespace lumiro::cli {
namespace {

namespace fs = std::filesystem;

// Registers the eval subcommand and runs it in one of two modes: scoring ready-made texts against
// a truth file, or recognising pages first. In page mode each bitmap passes through a temporary
// directory: import, recognition, then the result read back and compared with its truth. Scored
// pages are kept in a list from which the group sums, the overall row and the worst pages are
// drawn once the loop ends; glyph edits are tallied alongside. A page that fails is reported and
// skipped, but still turns the exit status into a failure.
constexpr const char* kDescription =
    "Recognises every PAGE.bmp exactly as `lumiro recognize` does and compares\n"
    "the text with PAGE.txt:\n"
    "  glyph error      edit distance with all white space removed from both\n"
    "                   texts, over the truth's length without white space\n"
    "  character error  edit distance after runs of spaces became one, line\n"
    "                   ends were trimmed and blank lines dropped\n"
    "  word error       edit distance over words\n"
    "Where PAGE.rules.txt exists (`lumiro render` writes it) the glyph error of\n"
    "that text, what the fixed rules alone make of the page, is shown as well.\n"
    "Pages named FONT-SIZE-VARIANT-TEXT are also summed per FONT-SIZE-VARIANT.\n"
    "\n"
    "lumiro eval --compare TRUTH TEXT... compares text files that any engine\n"
    "made with the truth instead, with the same three rates.\n"
    "\n"
    "Examples:\n"
    "  lumiro eval pages/*.bmp\n"
    "  lumiro eval --compare page.txt tesseract.txt lumiro.txt\n";

// Reads the bytes unchanged. False means the file could not be opened, and `text` is then left as
// it was; an empty file gives true and an empty text.
bool ReadAll(const fs::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

struct PageResult {
  std::string name;
  training::TextErrors errors;
  training::ErrorCount rules;  // glyph errors of the rules-only text
  bool haveRules = false;
};

// A rate of 0.0325 becomes "  3.25%", seven characters to match the %7s headings. More edits than
// the truth has characters give over 100 %.
std::string Percent(const training::ErrorCount& e) {
  char b[32];
  std::snprintf(b, sizeof b, "%6.2f%%", 100.0 * e.Rate());
  return b;
}

// A null `rules` prints a dash of the same width, so that a missing rules text is not taken for an
// error rate of zero.
void PrintRow(const std::string& name, const training::TextErrors& e,
              const training::ErrorCount* rules) {
  std::printf("%-36s %8zu  %s  %s  %s  %s\n", name.c_str(), e.glyphs.length,
              Percent(e.glyphs).c_str(), Percent(e.characters).c_str(), Percent(e.words).c_str(),
              rules != nullptr ? Percent(*rules).c_str() : "      -");
}

}  // namespace

// `lumiro eval --compare TRUTH TEXT...`: the error rates of texts that some
// engine made, each against the truth.
int CompareTextFiles(const std::vector<std::string>& files) {
  if (files.size() < 2) {
    std::fprintf(stderr, "lumiro eval: --compare needs a truth file and at least one text\n");
    return kExitUsage;
  }
  std::string truth;
  if (!ReadAll(files[0], truth)) {
    std::fprintf(stderr, "lumiro eval: %s: cannot be read\n", files[0].c_str());
    return kExitUsage;
  }
  // An unreadable text changes the exit status but does not stop the remaining files from being
  // compared.
  int status = kExitOk;
  std::printf("%-36s %8s  %7s  %7s  %7s\n", "text", "glyphs", "glyph", "char", "word");
  for (size_t i = 1; i < files.size(); ++i) {
    std::string text;
    if (!ReadAll(files[i], text)) {
      std::fprintf(stderr, "lumiro eval: %s: cannot be read\n", files[i].c_str());
      status = kExitUsage;
      continue;
    }
    const training::TextErrors e = training::CompareTexts(truth, text);
    std::printf("%-36s %8zu  %s  %s  %s\n", fs::path(files[i]).filename().string().c_str(),
                e.glyphs.length, Percent(e.glyphs).c_str(), Percent(e.characters).c_str(),
                Percent(e.words).c_str());
  }
  return status;
}

// Filled in by the option parser. `pages` holds bitmaps, or with `compare` the truth file followed
// by the texts.
struct EvalSettings {
  std::string weights;
  int worst = 5, confusions = 20;
  std::vector<std::string> pages;
  bool compare = false;
};

// Declared ahead because the closure returned by AddEvalCommand calls it.
int Eval(const EvalSettings& s);

CommandRun AddEvalCommand(CLI::App& lumiro) {
  // The options keep references to these fields and are parsed after this function has returned.
  // The returned closure shares ownership, so it must be kept at least until parsing is over.
  auto s = std::make_shared<EvalSettings>();
  CLI::App* c = lumiro.add_subcommand(
      "eval", "recognise pages and report glyph, character and word error rates");
  c->footer(kDescription);
  c->add_option("PAGE", s->pages, "rendered pages (or, with --compare, TRUTH TEXT...)")
      ->required();
  c->add_option("-w", s->weights,
                "weights file (default: the shipped weights, share/lumiro/weights.nn beside "
                "lumiro's bin directory)")
      ->type_name("WEIGHTS");
  c->add_option("--worst", s->worst, "list the N worst pages")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  c->add_option("--confusions", s->confusions, "list the N most frequent glyph errors")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  c->add_flag("--compare", s->compare, "compare text files with a truth file");
  return [s] { return Eval(*s); };
}

int Eval(const EvalSettings& s) {
  std::string weights = s.weights;
  const int worst = s.worst, confusions = s.confusions;
  const std::vector<std::string>& pages = s.pages;
  const bool compare = s.compare;
  // Comes first because comparing texts needs neither weights nor a work directory.
  if (compare) return CompareTextFiles(pages);
  if (weights.empty()) weights = ShippedWeightsPath();
  if (weights.empty()) {
    std::fprintf(stderr, "lumiro eval: cannot find the shipped weights; give -w WEIGHTS\n");
    return kExitUsage;
  }

  std::error_code ec;
  // The process id keeps evaluations running at the same time out of each other's files.
  const fs::path work = fs::temp_directory_path(ec) / ("lumiro-eval-" + std::to_string(getpid()));
  fs::create_directories(work, ec);
  if (ec) {
    std::fprintf(stderr, "lumiro eval: %s: %s\n", work.string().c_str(), ec.message().c_str());
    return kExitFailed;
  }
  SetDiagnosticStream(nullptr);
  std::vector<PageResult> results;
  // Counts per pair of truth and recognised character; 0 on one side stands for nothing there.
  std::map<std::pair<char, char>, int> edits;
  int failures = 0;
  std::printf("%-36s %8s  %7s  %7s  %7s  %7s\n", "page", "glyphs", "glyph", "char", "word",
              "rules");
  for (const std::string& page : pages) {
    const fs::path bmp(page);
    fs::path truthPath = bmp;
    truthPath.replace_extension(".txt");
    std::string truth;
    if (!ReadAll(truthPath, truth)) {
      std::fprintf(stderr, "lumiro eval: %s: no truth file %s\n", page.c_str(),
                   truthPath.string().c_str());
      ++failures;
      continue;
    }
    std::string error;
    int threshold = 0;
    // The import leaves its files in the work directory, where the recognition picks up charx.txt,
    // and the threshold it returns is passed on as well.
    if (ImportBitmap(page, work.string(), &threshold, &error) != 0) {
      std::fprintf(stderr, "lumiro eval: %s\n", error.c_str());
      ++failures;
      continue;
    }
    const fs::path result = work / "result.txt";
    // Removes the previous page's result, so that a run which writes none cannot be scored with
    // old text.
    fs::remove(result, ec);
    CNullProgress progress;
    ResultTarget target;
    target.path = result.string();
    const int status =
        RecognizeText((work / "charx.txt").string(), weights, threshold, progress, target);
    std::string recognised;
    if (status != kRunOk || !ReadAll(result, recognised)) {
      std::fprintf(stderr, "lumiro eval: %s: the recognition failed (%d)\n", page.c_str(), status);
      ++failures;
      continue;
    }
    PageResult r;
    r.name = bmp.stem().string();
    r.errors = training::CompareTexts(truth, recognised);
    // Swaps the last extension alone: a.bmp gives a.rules.txt.
    fs::path rulesPath = bmp;
    rulesPath.replace_extension(".rules.txt");
    std::string rules;
    if (ReadAll(rulesPath, rules)) {
      r.haveRules = true;
      r.rules = training::CompareTexts(truth, rules).glyphs;
    }
    for (const training::GlyphEdit& e : training::GlyphEdits(truth, recognised)) {
      ++edits[{e.truth, e.recognised}];
    }
    PrintRow(r.name, r.errors, r.haveRules ? &r.rules : nullptr);
    // Shows each row as its page finishes, even when the output goes to a pipe.
    std::fflush(stdout);
    results.push_back(r);
  }
  fs::remove_all(work, ec);
  // The code below relies on at least one result: it takes results.front() and groups.begin().
  if (results.empty()) return kExitFailed;

  // Sums per FONT-SIZE-VARIANT and over everything.
  std::map<std::string, std::pair<training::TextErrors, training::ErrorCount>> groups;
  std::map<std::string, bool> groupRules;
  training::TextErrors total;
  training::ErrorCount totalRules;
  bool allRules = true;
  for (const PageResult& r : results) {
    // Cuts at the last hyphen: "Serif-12-clean-a" belongs to "Serif-12-clean". A name without a
    // hyphen forms its own group.
    const size_t cut = r.name.rfind('-');
    const std::string key = cut == std::string::npos ? r.name : r.name.substr(0, cut);
    groups[key].first += r.errors;
    groups[key].second += r.rules;
    // operator[] alone would create a new key as false, and the && below could then never make it
    // true. One page without a rules text hides the rates of its whole group.
    groupRules.try_emplace(key, true);
    groupRules[key] = groupRules[key] && r.haveRules;
    total += r.errors;
    totalRules += r.rules;
    allRules = allRules && r.haveRules;
  }
  // Skips the table when it would merely repeat a page row: a lone "page" is its own group, while
  // a lone "Serif-12-clean-a" still gets its group row.
  if (groups.size() > 1 || groups.begin()->first != results.front().name) {
    std::printf("\n%-36s %8s  %7s  %7s  %7s  %7s\n", "group", "glyphs", "glyph", "char", "word",
                "rules");
    for (const auto& [key, g] : groups)
      PrintRow(key, g.first, groupRules[key] ? &g.second : nullptr);
  }
  std::printf("\n");
  PrintRow("all pages", total, allRules ? &totalRules : nullptr);

  std::vector<const PageResult*> order;
  // These pointers stay valid because `results` no longer grows.
  for (const PageResult& r : results) order.push_back(&r);
  // Highest rate first; the stable sort leaves ties in command-line order.
  std::stable_sort(order.begin(), order.end(), [](const PageResult* a, const PageResult* b) {
    return a->errors.glyphs.Rate() > b->errors.glyphs.Rate();
  });
  std::printf("\nworst pages (glyph error):\n");
  for (size_t k = 0; k < order.size() && static_cast<int>(k) < worst; ++k) {
    std::printf("  %-36s %s\n", order[k]->name.c_str(), Percent(order[k]->errors.glyphs).c_str());
  }
  // Turns the map into (count, pair) entries so that they can be sorted by count; equal counts
  // keep the map's character order.
  std::vector<std::pair<int, std::pair<char, char>>> sorted;
  for (const auto& [e, n] : edits) sorted.emplace_back(n, e);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::printf("\nmost frequent glyph errors (truth -> read; _ = nothing):\n");
  for (size_t k = 0; k < sorted.size() && static_cast<int>(k) < confusions; ++k) {
    const auto [t, r] = sorted[k].second;
    std::printf("  %c -> %c: %d\n", t != 0 ? t : '_', r != 0 ? r : '_', sorted[k].first);
  }
  return failures == 0 ? kExitOk : kExitFailed;
}

}  // namespace lumiro::cli
