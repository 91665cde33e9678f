// reading_options.cc - the -w and --reading options.
#include "cli/reading_options.h"

#include <CLI/CLI.hpp>

namespace lumiro::cli {

CLI::Option* AddWeightsOption(CLI::App& command, std::string& weights) {
  // The library stores into `weights` while parsing, so the string must outlive the parse.
  return command
      .add_option("-w,--weights", weights,
                  "weights file (default: the reading's shipped network, share/lumiro/adaptive.nn, "
                  "lines.lnn or weights.nn beside lumiro's bin directory)")
      ->type_name("WEIGHTS");
}

CLI::Option* AddReadingOption(CLI::App& command, std::string& reading,
                              const std::string& description) {
  // capture_default_str copies the value `reading` holds at this moment, so the caller must set
  // the default first. Any name outside the three makes the parse fail.
  return command.add_option("--reading", reading, description)
      ->check(CLI::IsMember({ReadingName(Reading::kExact), ReadingName(Reading::kAdaptive),
                             ReadingName(Reading::kLines)}))
      ->capture_default_str();
}

}  // namespace lumiro::cli
