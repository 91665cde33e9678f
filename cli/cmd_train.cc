// cmd_train.cc - `lumiro train`: renders training pages, turns them into
// samples through Lumiro's own pipeline, trains the network and saves the
// weights.  With the defaults it regenerates data/weights.nn exactly.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/training_setup.h"
#include "tools/training/save_then_rename.h"
#include "tools/training/trainer.h"

namespace lumiro::cli {
namespace {

// Trains a network from rendered text in one run. RunTrain reads the options, loads the lines of
// text, renders them into a pool of labelled samples and, if asked, a second held-out set. It then
// picks samples by class quota, copies them into a matrix, trains on that while printing a line
// per epoch, and saves the weights at the very end. Nothing is saved between epochs, so a run that
// is stopped early leaves no new weights.
constexpr const char* kUsage =
    "Usage: lumiro train -o WEIGHTS [OPTIONS]\n"
    "\n"
    "Renders pages of the training texts in Times-like fonts, sends them through\n"
    "Lumiro's own import, separation and character bitmap, trains the network on\n"
    "the labelled characters and saves the weights.  Prints one line per epoch:\n"
    "epoch, learning rate, mean squared error and held-out accuracy.\n"
    "\n"
    "  -o FILE             the weights file to write\n"
    "  --epochs N          training epochs (default 100)\n"
    "  --rate R            learning rate of the first epoch (default 0.1)\n"
    "  --final-rate R      learning rate of the last epoch (default 0.005)\n"
    "  --init-scale F      scale of the initial random weights (default 0.1)\n"
    "  --max-per-class N   most samples of a small letter; other classes have a\n"
    "                      share of it (default 10000)\n"
    "  --min-per-class N   rarer classes repeat their samples up to N (default 1200)\n"
    "  --heldout-pages N   pages of another seed for the held-out accuracy (default 60)\n"
    "  --i-stem C          what the stem of an i trains: i (default) or l\n"
    "Sample options (defaults: 2400 pages, sizes 9 to 16 in half points, seed 1):\n";

int Usage(const std::string& problem) {
  std::fprintf(stderr, "lumiro train: %s\n%s%s", problem.c_str(), kUsage, kSampleOptionsHelp);
  return kExitUsage;
}

}  // namespace

int RunTrain(std::span<char*> args) {
  SampleSetup setup = DefaultSampleSetup("train", 2400, 1);
  // These defaults are repeated in the text of kUsage and decide the weights that a plain run
  // gives, so a change here has to be made there too.
  training::QuotaOptions quota;
  quota.maxPerClass = 10000;
  quota.minPerClass = 1200;
  training::TrainOptions train;
  train.epochs = 100;
  train.rate = 0.1;
  train.finalRate = 0.005;
  int heldOutPages = 60;
  std::string output;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string a = args[i];
    std::string problem;
    // The shared sample options get the first look at each argument: a negative result is a usage
    // error described in problem, a positive one means the option was handled, and 0 leaves it to
    // the tests below. The loop itself adds only one to i, so a handled option must step over its
    // own value.
    const int parsed = ParseSampleOption(args, i, setup, problem);
    if (parsed < 0) return Usage(problem);
    if (parsed > 0) continue;
    if (a == "-h" || a == "--help") {
      std::printf("%s%s", kUsage, kSampleOptionsHelp);
      return kExitOk;
    }
    if (i + 1 >= args.size())
      return Usage(a.rfind("-", 0) == 0 ? a + " needs a value" : "unexpected " + a);
    const std::string v = args[++i];
    double d = 0.0;
    if (a == "-o") {
      output = v;
    } else if (a == "--epochs") {
      if (!ParseCount(v, train.epochs)) return Usage("--epochs needs a whole number");
    } else if (a == "--rate" || a == "--final-rate") {
      if (!ParseNumber(v, d) || d < 0.0 || d > 1.0) return Usage(a + " needs a rate from 0 to 1");
      (a == "--rate" ? train.rate : train.finalRate) = d;
    } else if (a == "--init-scale") {
      // Zero is refused here, unlike for the rates: it would make all the random starting weights
      // zero and leave the hidden units nothing to tell them apart.
      if (!ParseNumber(v, d) || d <= 0.0 || d > 1.0)
        return Usage("--init-scale needs a number in (0, 1]");
      train.initScale = d;
    } else if (a == "--max-per-class") {
      if (!ParseCount(v, quota.maxPerClass)) return Usage("--max-per-class needs a whole number");
    } else if (a == "--min-per-class") {
      if (!ParseCount(v, quota.minPerClass)) return Usage("--min-per-class needs a whole number");
    } else if (a == "--heldout-pages") {
      if (!ParseCount(v, heldOutPages)) return Usage("--heldout-pages needs a whole number");
    } else if (a == "--i-stem") {
      if (v != "l" && v != "i") return Usage("--i-stem is l or i");
      setup.sample.policy.iStem = v[0];
    } else {
      return Usage("unknown option " + a);
    }
  }
  if (output.empty()) return Usage("no weights file given (-o)");
  if (setup.sample.fontPaths.empty())
    return Usage("no font found; install fonts-liberation2, fonts-texgyre or fonts-freefont-ttf");

  std::vector<std::string> lines;
  std::string error;
  if (!LoadCorpus(setup, lines, error)) {
    std::fprintf(stderr, "lumiro train: %s\n", error.c_str());
    return kExitUsage;
  }
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&]() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::printf("Rendering %d training pages in %zu fonts from %zu lines of text...\n",
              setup.sample.pages, setup.sample.fontPaths.size(), lines.size());
  // Output to a pipe or file is buffered in blocks, so without the flush this line could stay
  // unseen during the long rendering.
  std::fflush(stdout);
  std::vector<training::Sample> pool;
  training::SampleStats stats;
  if (!training::GenerateSamples(lines, setup.sample, pool, stats, error)) {
    std::fprintf(stderr, "lumiro train: %s\n", error.c_str());
    return kExitFailed;
  }
  PrintSampleStats(stats, pool.size());
  std::vector<training::Sample> heldOut;
  // With 0 pages heldOut stays empty and is still handed to TrainNetwork.
  if (heldOutPages > 0) {
    training::SampleOptions h = setup.sample;
    h.pages = heldOutPages;
    // The offset gives the held-out pages another seed than the training pages: seed 1 becomes
    // 1000004. The lines of text and the other options are the same, so the accuracy tells how the
    // network does on new renderings, not on new text.
    h.seed = setup.sample.seed + 1000003;
    training::SampleStats hs;
    if (!training::GenerateSamples(lines, h, heldOut, hs, error)) {
      std::fprintf(stderr, "lumiro train: %s\n", error.c_str());
      return kExitFailed;
    }
    std::printf("held-out: %zu samples from %d pages\n", heldOut.size(), hs.pages);
  }
  // These are indices into pool, so pool must keep its order until the matrix is built. An index
  // can occur more than once, as rare classes are repeated up to the minimum; the listing below
  // may then show more chosen than rendered, such as 1200/300.
  const std::vector<size_t> chosen = training::SelectSamples(pool, quota);
  std::array<int, training::kClasses> counts{}, available{};
  for (const size_t c : chosen) ++counts[static_cast<size_t>(pool[c].cls)];
  for (const training::Sample& s : pool) ++available[static_cast<size_t>(s.cls)];
  std::printf("training on %zu samples (%.0f s so far); per class, chosen/rendered:\n",
              chosen.size(), elapsed());
  for (int j = 0; j < training::kClasses; ++j) {
    if (available[static_cast<size_t>(j)] > 0) {
      // A class is shown as the character that many places after '0' in ASCII: class 17 prints as
      // A and class 49 as a. Classes without a rendered sample are left out.
      std::printf(" %c:%d/%d", '0' + j, counts[static_cast<size_t>(j)],
                  available[static_cast<size_t>(j)]);
    }
  }
  std::printf("\nepoch\trate\tMSE\theld-out\tseconds\n");
  std::fflush(stdout);
  const training::SampleMatrix matrix = training::BuildMatrix(pool, chosen);
  // From here on training works from matrix alone, which must therefore hold its own copy of the
  // samples. Clearing keeps the vector's capacity, so shrink_to_fit asks for the memory back
  // before the long training starts.
  pool.clear();
  pool.shrink_to_fit();
  CNeuralNet net(training::kFeatureCount,
                 HiddenCountFor(training::kFeatureCount, training::kClasses), training::kClasses);
  training::TrainNetwork(net, matrix, heldOut, train, [&](const training::EpochReport& r) {
    // The accuracy arrives as a fraction and is printed as a percentage, 0.9987 as 99.87%.
    std::printf("%d\t%.4f\t%.5f\t%.2f%%\t%.0f\n", r.epoch, r.rate, r.mse, 100.0 * r.heldOutAccuracy,
                elapsed());
    std::fflush(stdout);
  });
  // The old weights stay whole until the new file is complete.
  if (training::SaveThenRename(
          output, [&](const std::string& path) { return net.SaveWeights(path); }, &error) != 0) {
    std::fprintf(stderr, "lumiro train: %s\n", error.c_str());
    return kExitFailed;
  }
  std::printf("Saved %s after %.0f s\n", output.c_str(), elapsed());
  return kExitOk;
}

}  // namespace lumiro::cli
