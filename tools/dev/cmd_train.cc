// cmd_train.cc - `lumiro-dev train`: renders training pages, turns them into
// samples through Lumiro's own pipeline, trains the network and saves the
// weights.  With the defaults it regenerates data/weights.nn exactly.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "io/replace_file.h"
#include "tools/dev/dev_commands.h"
#include "tools/dev/training_setup.h"
#include "tools/training/adaptive_samples.h"
#include "tools/training/trainer.h"

namespace lumiro::cli {
namespace {

constexpr const char* kDescription =
    "Renders pages of the training texts in Times-like fonts, sends them through\n"
    "Lumiro's own import, separation and character bitmap, trains the network on\n"
    "the labelled characters and saves the weights.  Prints one line per epoch:\n"
    "epoch, learning rate, mean squared error and held-out accuracy.\n"
    "\n"
    "With --adaptive it trains adaptive reading's own network instead: the\n"
    "characters \"!\" to \"~\", typographic quotes, dashes and signs and the accented\n"
    "letters of French, German and Spanish names, from scan-like pages of every\n"
    "font given (regular, bold and italic files alike), 8 to 18 points, 200 to\n"
    "400 dpi; use the file with `lumiro recognize --reading adaptive -w FILE`.\n"
    "\n"
    "Example: lumiro-dev train -o weights.nn --pages 2400 --epochs 100\n"
    "         lumiro-dev train --adaptive -o mine.nn --fonts MyFace-Regular.ttf,MyFace-Bold.ttf\n";

// Settings of both trainings. Train and TrainAdaptiveNetwork share the sample setup, the epochs
// and rates in train, the held-out page count and the output name; quota and iStem serve the first
// alone, the adaptive fields the second.
struct TrainSettings {
  SampleSetup setup = DefaultSampleSetup("train", 2400, 1);
  training::QuotaOptions quota{.maxPerClass = 10000, .minPerClass = 1200};
  training::TrainOptions train{.epochs = 100, .rate = 0.1, .finalRate = 0.005};
  int heldOutPages = 60;
  bool adaptive = false;
  training::AdaptiveTrainOptions adaptiveTrain;
  training::AdaptiveQuota adaptiveQuota;
  // Taken from a default-constructed AdaptiveSampleOptions, so that the default lives in one place
  // and the help text shows the same value.
  double smallCapitalPages = training::AdaptiveSampleOptions{}.smallCapitalPages;
  // Whether the user typed the option. The values cannot tell: pages, epochs and fonts start with
  // the defaults of the plain training, and the adaptive one has to replace those by its own
  // unless they were asked for.
  bool pagesGiven = false, epochsGiven = false, fontsGiven = false;
  std::string output;
  std::string iStem = "i";
};

int Train(TrainSettings& s);
int TrainAdaptiveNetwork(TrainSettings& s);

}  // namespace

CommandRun AddTrainCommand(CLI::App& lumiro) {
  // Shared with the returned function, because the options write into these fields during parsing,
  // when this function is long over.
  auto s = std::make_shared<TrainSettings>();
  CLI::App* c =
      lumiro.add_subcommand("train", "train the network on rendered pages and save its weights");
  c->footer(kDescription);
  c->add_option("-o", s->output, "the weights file to write")->required()->type_name("FILE");
  c->add_option("--epochs", s->train.epochs, "training epochs")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  c->add_option("--rate", s->train.rate, "learning rate of the first epoch")
      ->check(CLI::Range(0.0, 1.0))
      ->capture_default_str();
  c->add_option("--final-rate", s->train.finalRate, "learning rate of the last epoch")
      ->check(CLI::Range(0.0, 1.0))
      ->capture_default_str();
  // CLI::Range includes its ends, so the tiny lower bound is what keeps 0 out.
  c->add_option("--init-scale", s->train.initScale, "scale of the initial random weights, (0, 1]")
      ->check(CLI::Range(1e-12, 1.0))
      ->capture_default_str();
  c->add_option("--max-per-class", s->quota.maxPerClass,
                "most samples of a small letter; other classes have a share of it")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  c->add_option("--min-per-class", s->quota.minPerClass,
                "rarer classes repeat their samples up to N")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  c->add_option("--heldout-pages", s->heldOutPages,
                "pages of another seed for the held-out accuracy")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  c->add_option("--i-stem", s->iStem, "what the stem of an i trains: i or l")
      ->check(IStem())
      ->capture_default_str();
  c->add_flag("--adaptive", s->adaptive, "train adaptive reading's own network")
      ->group("Adaptive network");
  c->add_option("--hidden", s->adaptiveTrain.hidden, "hidden units of the adaptive network")
      ->check(CLI::Range(8, 2048))
      ->capture_default_str()
      ->group("Adaptive network");
  c->add_option("--per-class", s->adaptiveQuota.perClass,
                "most samples of a small letter in the adaptive network's training")
      ->check(CLI::Range(10, 1000000))
      ->capture_default_str()
      ->group("Adaptive network");
  c->add_option("--checkpoint", s->adaptiveTrain.checkpoint,
                "after every epoch write the network to FILE; a training that finds FILE, "
                "written by the same training, goes on after its epoch")
      ->type_name("FILE")
      ->group("Adaptive network");
  c->add_option("--small-capital-pages", s->smallCapitalPages,
                "share of the adaptive network's pages with words in small capitals")
      ->check(CLI::Range(0.0, 1.0))
      ->capture_default_str()
      ->group("Adaptive network");
  AddSampleOptions(*c, s->setup);
  // The counts are read inside the function because they are known only after parsing. The command
  // pointer is not owned here: it belongs to the application object, which therefore has to
  // outlive the returned function.
  return [s, c] {
    if (!s->adaptive) return Train(*s);
    // An option typed with its default value still counts as given: --adaptive --pages 2400
    // renders 2400 pages, while --adaptive alone renders 1600.
    s->pagesGiven = c->count("--pages") > 0;
    s->epochsGiven = c->count("--epochs") > 0;
    s->fontsGiven = c->count("--fonts") > 0;
    return TrainAdaptiveNetwork(*s);
  };
}

namespace {

// Runs the plain training in one pass: corpus, rendered pool, optional held-out set, choice of
// samples, matrix, epochs, save. Missing fonts or texts give the usage status, a failure in
// rendering or saving the failed status. The output file is touched only at the very end, so an
// early return leaves an existing one as it was.
int Train(TrainSettings& s) {
  SampleSetup& setup = s.setup;
  // One character is enough, as the option's check lets through only "i" and "l". The held-out
  // options are copied from setup.sample further down and so follow the same rule.
  setup.sample.policy.iStem = s.iStem[0];
  const training::QuotaOptions& quota = s.quota;
  const training::TrainOptions& train = s.train;
  const int heldOutPages = s.heldOutPages;
  const std::string& output = s.output;
  if (setup.sample.fontPaths.empty()) {
    std::fprintf(stderr,
                 "lumiro-dev train: no font found; install fonts-liberation2, fonts-texgyre or "
                 "fonts-freefont-ttf\n");
    return kExitUsage;
  }

  std::vector<std::string> lines;
  std::string error;
  if (!LoadCorpus(setup, lines, error)) {
    std::fprintf(stderr, "lumiro-dev train: %s\n", error.c_str());
    return kExitUsage;
  }
  // The clock starts before rendering, so the seconds in the epoch lines and in the final message
  // include the time spent on making samples. A steady clock is not thrown off when the system
  // time is set.
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&]() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::printf("Rendering %d training pages in %zu fonts from %zu lines of text...\n",
              setup.sample.pages, setup.sample.fontPaths.size(), lines.size());
  // Rendering can take long and stdout is usually buffered in full when it goes to a file or pipe;
  // without the flush the message would appear much later.
  std::fflush(stdout);
  std::vector<training::Sample> pool;
  training::SampleStats stats;
  if (!training::GenerateSamples(lines, setup.sample, pool, stats, error)) {
    std::fprintf(stderr, "lumiro-dev train: %s\n", error.c_str());
    return kExitFailed;
  }
  PrintSampleStats(stats, pool.size());
  std::vector<training::Sample> heldOut;
  if (heldOutPages > 0) {
    // A copy of the training options with only the page count and the seed changed, so fonts,
    // sizes and page shares match those of the training pages.
    training::SampleOptions h = setup.sample;
    h.pages = heldOutPages;
    // The offset gives the held-out pages a seed different from the training pages' own: the
    // default 1 becomes 1000004. With the same seed the accuracy would be measured on pages drawn
    // like those the network has learnt.
    h.seed = setup.sample.seed + 1000003;
    training::SampleStats hs;
    if (!training::GenerateSamples(lines, h, heldOut, hs, error)) {
      std::fprintf(stderr, "lumiro-dev train: %s\n", error.c_str());
      return kExitFailed;
    }
    std::printf("held-out: %zu samples from %d pages\n", heldOut.size(), hs.pages);
  }
  // Holds indices into pool, not samples. An index may occur more than once, since rare classes
  // are repeated to reach the minimum.
  const std::vector<size_t> chosen = training::SelectSamples(pool, quota);
  std::array<int, training::kClasses> counts{}, available{};
  // Repeated indices are counted each time, so the chosen figure can exceed the rendered one: a
  // class with 300 samples raised to the default minimum of 1200 would show as 1200/300.
  for (const size_t c : chosen) ++counts[static_cast<size_t>(pool[c].cls)];
  for (const training::Sample& s : pool) ++available[static_cast<size_t>(s.cls)];
  std::printf("training on %zu samples (%.0f s so far); per class, chosen/rendered:\n",
              chosen.size(), elapsed());
  for (int j = 0; j < training::kClasses; ++j) {
    // Tests the rendered count and not the chosen one, so a class that was rendered but got no
    // place in the training still shows up, with 0 before the slash.
    if (available[static_cast<size_t>(j)] > 0) {
      std::printf(" %c:%d/%d", '0' + j, counts[static_cast<size_t>(j)],
                  available[static_cast<size_t>(j)]);
    }
  }
  std::printf("\nepoch\trate\tMSE\theld-out\tseconds\n");
  std::fflush(stdout);
  const training::SampleMatrix matrix = training::BuildMatrix(pool, chosen);
  // Training reads the matrix from here on, so the pool's memory is given back before the longest
  // step. clear() alone would keep the capacity; shrink_to_fit() asks for its release. The indices
  // in chosen mean nothing after this, and the matrix must not refer into the pool.
  pool.clear();
  pool.shrink_to_fit();
  // Same layer sizes as in the test command, which can load the saved file only into a network of
  // the same shape.
  CNeuralNet net(training::kFeatureCount,
                 HiddenCountFor(training::kFeatureCount, training::kClasses), training::kClasses);
  // The held-out samples serve only for the accuracy reported after an epoch. The callback flushes
  // each line, so that a long run can be followed through a pipe or log file.
  training::TrainNetwork(net, matrix, heldOut, train, [&](const training::EpochReport& r) {
    std::printf("%d\t%.4f\t%.5f\t%.2f%%\t%.0f\n", r.epoch, r.rate, r.mse, 100.0 * r.heldOutAccuracy,
                elapsed());
    std::fflush(stdout);
  });
  // The old weights stay whole until the new file is complete.
  if (SaveThenRename(
          output, [&](const std::string& path) { return net.SaveWeights(path); }, &error) != 0) {
    std::fprintf(stderr, "lumiro-dev train: %s\n", error.c_str());
    return kExitFailed;
  }
  std::printf("Saved %s after %.0f s\n", output.c_str(), elapsed());
  return kExitOk;
}

// Follows the same course as Train with the adaptive generator, quota and trainer. Three things
// differ: defaults are replaced where the user gave no value, the sample pool stays in memory
// throughout, and the training itself can fail and end the command before anything is saved to the
// output.
int TrainAdaptiveNetwork(TrainSettings& s) {
  training::AdaptiveSampleOptions o;
  // Without --fonts the setup holds the plain training's short list of regular faces, which lacks
  // the bold and italic files wanted here, so the adaptive list takes its place.
  o.fontPaths = s.fontsGiven ? s.setup.sample.fontPaths : AdaptiveFontPaths();
  o.pages = s.pagesGiven ? s.setup.sample.pages : 1600;
  // Seed and thread count have no default of their own here and are taken over as they stand,
  // whether typed or not.
  o.seed = s.setup.sample.seed;
  o.threads = s.setup.sample.threads;
  o.smallCapitalPages = s.smallCapitalPages;
  // The hidden units and the checkpoint file come from the adaptive options; the four fields set
  // below overwrite whatever this copy holds for epochs, rates and initial scale.
  training::AdaptiveTrainOptions train = s.adaptiveTrain;
  train.epochs = s.epochsGiven ? s.train.epochs : 30;
  // The rates need no given flag, as both trainings share the defaults: 0.1 in the first epoch,
  // 0.005 in the last.
  train.rate = s.train.rate;
  train.finalRate = s.train.finalRate;
  train.initScale = s.train.initScale;
  if (o.fontPaths.empty()) {
    std::fprintf(stderr,
                 "lumiro-dev train: no font found; install fonts-texgyre, fonts-freefont-ttf and "
                 "fonts-urw-base35, or give --fonts\n");
    return kExitUsage;
  }
  std::vector<std::string> texts;
  std::string error;
  if (!training::ReadTextDirectory(s.setup.textDir, texts, error)) {
    std::fprintf(stderr, "lumiro-dev train: %s\n", error.c_str());
    return kExitUsage;
  }
  // Only the text directory is shared with the plain training. The lines are built by the adaptive
  // corpus function, so LoadCorpus cannot be used here.
  const std::vector<std::string> lines =
      training::BuildAdaptiveCorpus(texts, training::CorpusOptions{});
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&]() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::printf("Rendering %d scan-like pages in %zu font files from %zu lines of text...\n",
              o.pages, o.fontPaths.size(), lines.size());
  std::fflush(stdout);
  training::AdaptiveSamples pool, heldOut;
  if (!training::GenerateAdaptiveSamples(lines, o, pool, error)) {
    std::fprintf(stderr, "lumiro-dev train: %s\n", error.c_str());
    return kExitFailed;
  }
  std::printf("%d pages (%d skipped), %lld glyphs, %lld touching, broken or noise; %zu samples "
              "(%.0f s)\n",
              pool.pages, pool.skippedPages, static_cast<long long>(pool.units),
              static_cast<long long>(pool.unlabelled), pool.Count(), elapsed());
  if (s.heldOutPages > 0) {
    // Everything but page count and seed is kept, the small-capital share included, so that the
    // held-out pages are of the same kind as the training pages.
    training::AdaptiveSampleOptions h = o;
    h.pages = s.heldOutPages;
    h.seed = o.seed + 1000003;
    if (!training::GenerateAdaptiveSamples(lines, h, heldOut, error)) {
      std::fprintf(stderr, "lumiro-dev train: %s\n", error.c_str());
      return kExitFailed;
    }
    std::printf("held-out: %zu samples from %d pages\n", heldOut.Count(), heldOut.pages);
  }
  // Indices into pool. Unlike Train, which copies its choice into a matrix first, this function
  // hands pool and indices together to the trainer, so the pool must stay unchanged until the
  // training is over.
  const std::vector<size_t> chosen = training::ChooseAdaptiveSamples(pool, s.adaptiveQuota);
  // Sized by the number of outputs, not of characters: a sample's class may also be the reject
  // output, which stands for shapes that are not one character and would otherwise need a slot the
  // table lacks.
  std::vector<int> counts(static_cast<size_t>(AdaptiveOutputCount()), 0);
  for (const size_t c : chosen) ++counts[static_cast<size_t>(pool.classes[c])];
  std::printf("training %d hidden units on %zu samples; per class:", train.hidden, chosen.size());
  // Runs over the characters only; the reject output has no text and is printed separately after
  // the loop. The std::string gives %s a terminated string and lives until printf returns.
  for (int j = 0; j < AdaptiveClassCount(); ++j)
    std::printf(" %s:%d", std::string(AdaptiveClassText(j)).c_str(),
                counts[static_cast<size_t>(j)]);
  std::printf(" (not one character):%d", counts[static_cast<size_t>(RejectOutput())]);
  std::printf("\nepoch\trate\tMSE\theld-out\tseconds\n");
  std::fflush(stdout);
  // The output layer includes the reject output, in line with the class numbers stored in the
  // pool.
  CNeuralNet net(kAdaptiveInputs, train.hidden, AdaptiveOutputCount());
  // The network is filled in by reference. On failure the command stops here, and an existing
  // output file is left alone.
  if (!training::TrainAdaptive(
          pool, chosen, heldOut, train,
          [&](const training::AdaptiveEpoch& r) {
            std::printf("%d\t%.4f\t%.5f\t%.2f%%\t%.0f\n", r.epoch, r.rate, r.mse,
                        100.0 * r.heldOutAccuracy, elapsed());
            std::fflush(stdout);
          },
          net, error)) {
    std::fprintf(stderr, "lumiro-dev train: %s\n", error.c_str());
    return kExitFailed;
  }
  // The callback has to write to the path it is passed, not to s.output: the finished file is
  // moved into place only once the save has succeeded.
  if (SaveThenRename(
          s.output, [&](const std::string& path) { return net.SaveWeights(path); }, &error) != 0) {
    std::fprintf(stderr, "lumiro-dev train: %s\n", error.c_str());
    return kExitFailed;
  }
  std::printf("Saved %s after %.0f s\n", s.output.c_str(), elapsed());
  return kExitOk;
}

}  // namespace

}  // namespace lumiro::cli
