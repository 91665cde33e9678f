// reading_options.h - the options of a reading of pages that `lumiro
// recognize` and `lumiro-dev eval` share: the weights file (-w) and the
// rules the characters are read with (--reading).
#ifndef LUMIRO_CLI_READING_OPTIONS_H
#define LUMIRO_CLI_READING_OPTIONS_H

#include <string>

#include "engine/recognizer.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace lumiro::cli {

// -w/--weights WEIGHTS, bound to `weights` (empty: the shipped weights).
CLI::Option* AddWeightsOption(CLI::App& command, std::string& weights);
// --reading exact|adaptive|lines, bound to `reading` (ReadingName of a Reading),
// whose value is the default shown; `description` says what the reading is
// for this command.  A checked value is one ReadingNamed knows.
CLI::Option* AddReadingOption(CLI::App& command, std::string& reading,
                              const std::string& description);

}  // namespace lumiro::cli

#endif  // LUMIRO_CLI_READING_OPTIONS_H
