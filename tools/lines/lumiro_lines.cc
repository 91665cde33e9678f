// lumiro_lines.cc - the line reader's data tool.
//
//   lumiro-lines render -o PACK [--pages N] [--seed S] [-j T] [--texts DIR]
//                       [--licences DIR] [--words FILE] [--fonts FONT...]
//                       [--min-size PT] [--max-size PT] [--samples DIR]
//   lumiro-lines cut -o PACK [--pad N] [--one-line] [--truth-suffix SUFFIX] IMAGE...
//
// `render` renders training lines (line_samples.h) and writes them with
// their texts to PACK (line_pack.h); --samples DIR also writes the first 40
// line images there as PGM files beside their texts, to look at.  `cut`
// cuts the lines of scanned pages (or, with --one-line, of line images) as
// recognition would, each with the text of IMAGE's truth file (IMAGE less
// its extensions plus SUFFIX; empty when there is none), for measuring.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "io/decode.h"
#include "tools/lines/line_pack.h"
#include "tools/lines/line_samples.h"

namespace {
namespace fs = std::filesystem;
using namespace lumiro;
using namespace lumiro::lines;

void WritePgm(const fs::path& path, const LineImage& image) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << image.width << " " << image.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(image.grey.data()), static_cast<std::streamsize>(image.grey.size()));
}

// The image's truth file: its name up to the first dot, plus the suffix.
std::string TruthOf(const std::string& image, const std::string& suffix) {
  const fs::path p(image);
  std::string stem = p.filename().string();
  stem = stem.substr(0, stem.find('.'));
  std::ifstream in(p.parent_path() / (stem + suffix), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"lumiro-lines: line images for the line reader"};
  app.require_subcommand(1);
  std::string out;
  RenderOptions render;
  std::string texts = LUMIRO_SOURCE_DATA_DIR "/texts/train";
  std::string licences = "/usr/share/common-licenses";
  std::string words = "/usr/share/dict/american-english";
  std::string samples;
  CLI::App* renderCmd = app.add_subcommand("render", "render training lines");
  renderCmd->add_option("-o,--out", out, "the pack to write")->required();
  renderCmd->add_option("--pages", render.pages, "pages to render")->check(CLI::Range(1, 10000000));
  renderCmd->add_option("--lines-per-page", render.linesPerPage)->check(CLI::Range(1, 40));
  renderCmd->add_option("--seed", render.seed);
  renderCmd->add_option("-j,--threads", render.threads)->check(CLI::Range(1, 256));
  renderCmd->add_option("--texts", texts, "a directory of .txt prose");
  renderCmd->add_option("--licences", licences, "a directory of licence texts");
  renderCmd->add_option("--words", words, "a word list");
  renderCmd->add_option("--fonts", render.fontPaths, "font files (default: the training faces)");
  renderCmd->add_option("--min-size", render.minSize)->check(CLI::Range(4.0, 72.0));
  renderCmd->add_option("--max-size", render.maxSize)->check(CLI::Range(4.0, 72.0));
  renderCmd->add_option("--samples", samples, "write the first 40 lines here as PGM files");

  std::vector<std::string> images;
  int pad = 30;
  bool oneLine = false;
  std::string truthSuffix = ".gt.txt";
  CLI::App* cutCmd = app.add_subcommand("cut", "cut the lines of scanned pages or line images");
  cutCmd->add_option("-o,--out", out, "the pack to write")->required();
  cutCmd->add_option("--pad", pad, "frame every page with this many paper pixels")->check(CLI::Range(0, 4096));
  cutCmd->add_flag("--one-line", oneLine, "every image is one line");
  cutCmd->add_option("--truth-suffix", truthSuffix);
  cutCmd->add_option("images", images)->required();
  CLI11_PARSE(app, argc, argv);

  const LineImageShape shape;
  CLinePackWriter pack;
  std::string error;
  if (!pack.Open(out, shape, error)) {
    std::cerr << "lumiro-lines: " << error << "\n";
    return 1;
  }
  if (renderCmd->parsed()) {
    if (render.fontPaths.empty()) render.fontPaths = TrainingFontPaths();
    std::vector<std::string> lines;
    if (!BuildLineTexts(texts, licences, words, render.seed, lines, error)) {
      std::cerr << "lumiro-lines: " << error << "\n";
      return 1;
    }
    if (!samples.empty()) fs::create_directories(samples);
    RenderStats stats;
    const bool ok = RenderLineSamples(
        lines, render,
        [&](LineSample&& s) {
          if (!samples.empty() && pack.Count() < 40) {
            const std::string name = "line" + std::to_string(pack.Count());
            WritePgm(fs::path(samples) / (name + ".pgm"), s.image);
            std::ofstream(fs::path(samples) / (name + ".txt")) << s.text << "\n";
          }
          pack.Add(s.image, s.text);
        },
        stats, error);
    if (!ok) {
      std::cerr << "lumiro-lines: " << error << "\n";
      return 1;
    }
    std::cerr << "lumiro-lines: " << pack.Count() << " lines from " << stats.pages << " pages ("
              << stats.skippedPages << " pages passed over)\n";
  } else {
    int failed = 0;
    for (const std::string& image : images) {
      DecodeResult decoded = DecodeFile(image);
      if (decoded.status != DecodeStatus::kOk) {
        std::cerr << "lumiro-lines: " << decoded.error << "\n";
        ++failed;
        continue;
      }
      const std::string truth = TruthOf(image, truthSuffix);
      for (const GreyPage& page : decoded.pages) {
        const std::vector<LineImage> cut = CutPageLines(page, pad, oneLine, shape);
        if (cut.empty()) pack.Add(LineImage{}, truth);
        for (const LineImage& line : cut) pack.Add(line, oneLine ? truth : std::string());
      }
    }
    if (failed > 0) return 1;
  }
  if (!pack.Close(error)) {
    std::cerr << "lumiro-lines: " << error << "\n";
    return 1;
  }
  return 0;
}
