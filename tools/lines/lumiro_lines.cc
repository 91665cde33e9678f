// lumiro_lines.cc - the line reader's data tool.
//
//   lumiro-lines render -o PACK [--pages N] [--seed S] [-j T] [--texts DIR]
//                       [--licences DIR] [--words FILE] [--fonts FONT...]
//                       [--min-size PT] [--max-size PT] [--samples DIR]
//   lumiro-lines cut -o PACK [--pad N] [--one-line] [--truth-suffix SUFFIX] IMAGE...
//   lumiro-lines read --model MODEL.lnn [--show N] [--out-of-lexicon C] [--beam W] PACK...
//   lumiro-lines recognize --model MODEL.lnn [--decoder beam|best] PAGE...
//
// `render` renders training lines (line_samples.h) and writes them with
// their texts to PACK (line_pack.h); --samples DIR also writes the first 40
// line images there as PGM files beside their texts, to look at.  `cut`
// cuts the lines of scanned pages (or, with --one-line, of line images) as
// recognition would, each with the text of IMAGE's truth file (IMAGE less
// its extensions plus SUFFIX; empty when there is none; for a page, line by
// line when the truth has as many lines as were found), for measuring.
// `read` reads every line of the packs with the line network in C++,
// decoded both by best path and by beam search with the lexicon (its cost
// of a word out of the lexicon and its width as given), and prints each
// pack's pooled character error by either (white space collapsed, curly
// quotes and dashes as ASCII, as train_lines.py eval counts), the
// network's time per line and the beam search's; --show N prints the first
// N lines read (beam) beside their truths.  `recognize` reads pages with the line
// network (engine/lines/line_reading.h) and writes their text, a line of
// text a line of the page, the pages one after the other.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/lines/line_decoding.h"
#include "engine/lines/line_reading.h"
#include "io/decode.h"
#include "nn/line_network.h"
#include "tools/lines/line_pack.h"
#include "tools/lines/line_samples.h"
#include "tools/training/page_renderer.h"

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

// White space collapsed, typographic quotes and dashes as ASCII.
std::string Normalised(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest(text.data() + i, text.size() - i);
    static const std::pair<std::string_view, char> kAscii[] = {
        {"\u2018", '\''}, {"\u2019", '\''}, {"\u201C", '"'}, {"\u201D", '"'}, {"\u2013", '-'}, {"\u2014", '-'}};
    bool mapped = false;
    for (const auto& [from, to] : kAscii) {
      if (rest.starts_with(from)) {
        out += to;
        i += from.size() - 1;
        mapped = true;
        break;
      }
    }
    if (mapped) continue;
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Edit distance between the code points of two UTF-8 texts.
size_t EditDistance(const std::string& a, const std::string& b) {
  const std::u32string x = training::DecodeUtf8(a), y = training::DecodeUtf8(b);
  std::vector<size_t> prev(y.size() + 1), cur(y.size() + 1);
  for (size_t j = 0; j <= y.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= x.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= y.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (x[i - 1] != y[j - 1] ? 1 : 0)});
    std::swap(prev, cur);
  }
  return prev[y.size()];
}

// Reads a pack's lines: images of `height` rows and their texts.
bool ReadPack(const std::string& path, int height, std::vector<LineSample>& lines, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t magic = sizeof(kLinePackMagic) - 1;
  if (in.bad() || data.size() < magic + 16 || data.compare(0, magic, kLinePackMagic) != 0) {
    error = path + ": not a line pack";
    return false;
  }
  size_t at = magic;
  const auto u32 = [&]() {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(static_cast<unsigned char>(data[at + k])) << (8 * k);
    at += 4;
    return v;
  };
  const uint32_t version = u32(), rows = u32();
  at += 8;
  if (version != kLinePackVersion || static_cast<int>(rows) != height) {
    error = path + ": lines of another version or height than the network reads";
    return false;
  }
  while (at < data.size()) {
    if (data.size() - at < 8) break;
    const uint32_t width = u32(), bytes = u32();
    const uint64_t pixels = uint64_t{width} * rows;
    if (data.size() - at < bytes + pixels) break;
    LineSample s;
    s.text = data.substr(at, bytes);
    at += bytes;
    if (width > 0) {
      s.image.width = static_cast<int>(width);
      s.image.height = height;
      s.image.grey.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                          data.begin() + static_cast<std::ptrdiff_t>(at + pixels));
      at += pixels;
    }
    lines.push_back(std::move(s));
  }
  if (at != data.size()) {
    error = path + ": cut short";
    return false;
  }
  return true;
}

int ReadPacks(const std::string& modelPath, const std::vector<std::string>& packs, int show,
              const BeamOptions& beam) {
  CLineNetwork net;
  std::string error;
  if (!net.Load(modelPath, error)) {
    std::cerr << "lumiro-lines: " << error << "\n";
    return 1;
  }
  for (const std::string& path : packs) {
    std::vector<LineSample> lines;
    if (!ReadPack(path, net.Height(), lines, error)) {
      std::cerr << "lumiro-lines: " << error << "\n";
      return 1;
    }
    size_t bestEdits = 0, beamEdits = 0, chars = 0;
    double seconds = 0.0, beamSeconds = 0.0;
    using Clock = std::chrono::steady_clock;
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string best, beamed;
      if (!lines[i].image.Empty()) {
        const auto start = Clock::now();
        const LineScores scores = net.Run(lines[i].image.grey, lines[i].image.width);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        best = BestPath(scores, net.Classes()).text;
        const auto beamStart = Clock::now();
        beamed = BeamSearch(scores, net.Classes(), beam).text;
        beamSeconds += std::chrono::duration<double>(Clock::now() - beamStart).count();
      }
      const std::string truth = Normalised(lines[i].text);
      bestEdits += EditDistance(truth, Normalised(best));
      beamEdits += EditDistance(truth, Normalised(beamed));
      chars += training::DecodeUtf8(truth).size();
      if (static_cast<int>(i) < show) std::cout << "  " << truth << "\n  " << Normalised(beamed) << "\n";
    }
    const double perLine = 1000.0 / static_cast<double>(std::max<size_t>(lines.size(), 1));
    const double perChar = 100.0 / static_cast<double>(std::max<size_t>(chars, 1));
    std::printf("%s: %zu lines, character error %.2f%% (best path), %.2f%% (beam), %.2f ms a line "
                "(network), %.2f ms (beam)\n",
                path.c_str(), lines.size(), perChar * static_cast<double>(bestEdits),
                perChar * static_cast<double>(beamEdits), perLine * seconds, perLine * beamSeconds);
  }
  return 0;
}

int RecognizePages(const std::string& modelPath, const std::vector<std::string>& pages,
                   const LineReadOptions& options) {
  CLineNetwork net;
  std::string error;
  if (!net.Load(modelPath, error)) {
    std::cerr << "lumiro-lines: " << error << "\n";
    return 1;
  }
  int failed = 0;
  for (const std::string& path : pages) {
    DecodeResult decoded = DecodeFile(path, DecodeOptions{.threads = 1});
    if (decoded.status != DecodeStatus::kOk) {
      std::cerr << "lumiro-lines: " << decoded.error << "\n";
      ++failed;
      continue;
    }
    for (GreyPage& page : decoded.pages) {
      for (const LineReading& line : ReadPageLines(net, LayOutPageLines(std::move(page)), options))
        std::cout << line.text << "\n";
    }
  }
  return failed > 0 ? 1 : 0;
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
  std::string model;
  std::vector<std::string> packs;
  int show = 0;
  CLI::App* readCmd = app.add_subcommand("read", "read packs of lines with a line network");
  readCmd->add_option("--model", model, "the line network")->required();
  readCmd->add_option("--show", show, "print this many lines read beside their truths");
  LineReadOptions reading;
  readCmd->add_option("--out-of-lexicon", reading.beam.outOfLexicon,
                      "the beam's cost (log) of a word out of the lexicon")
      ->capture_default_str();
  readCmd->add_option("--class-floor", reading.beam.classFloor,
                      "a frame's classes this far (log) below its best are not tried")
      ->capture_default_str();
  readCmd->add_option("--beam", reading.beam.width, "prefixes the beam keeps")
      ->check(CLI::Range(1, 1024))
      ->capture_default_str();
  readCmd->add_option("packs", packs)->required();
  std::vector<std::string> pages;
  CLI::App* recognizeCmd = app.add_subcommand("recognize", "read pages with a line network");
  recognizeCmd->add_option("--model", model, "the line network")->required();
  std::string decoder = "beam";
  recognizeCmd->add_option("--decoder", decoder, "beam (with the lexicon) or best (best path)")
      ->check(CLI::IsMember({"beam", "best"}))
      ->capture_default_str();
  recognizeCmd->add_option("pages", pages)->required();
  CLI11_PARSE(app, argc, argv);
  if (readCmd->parsed()) return ReadPacks(model, packs, show, reading.beam);
  if (recognizeCmd->parsed()) {
    reading.decoder = decoder == "best" ? LineDecoder::kBestPath : LineDecoder::kBeam;
    return RecognizePages(model, pages, reading);
  }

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
        // A page's lines take the truth's lines when there are as many.
        std::vector<std::string> truths;
        std::istringstream in(truth);
        for (std::string line; std::getline(in, line);)
          if (line.find_first_not_of(" \t\r") != std::string::npos) truths.push_back(line);
        for (size_t i = 0; i < cut.size(); ++i)
          pack.Add(cut[i], oneLine ? truth : truths.size() == cut.size() ? truths[i] : std::string());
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
