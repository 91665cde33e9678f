// weights_file.h - the number conversions of the perceptron's weights file.
//
// The file itself is read and written by CNeuralNet::LoadWeights and
// CNeuralNet::SaveWeights (neural_net.h documents the layout).  Numbers are
// written as printf's "%f" writes them and read as C-locale strtod reads a
// word, independent of the process's locale and without a printf or strtod
// call per number in the common case.
#ifndef LUMIRO_NN_WEIGHTS_FILE_H
#define LUMIRO_NN_WEIGHTS_FILE_H

#include <cstdint>
#include <string>
#include <string_view>

namespace lumiro {

// The longest weights file loaded, so that a file (or a word in it) of
// gigabytes cannot exhaust memory: 256 bytes a value, twenty times what the
// writer needs, and a mebibyte for the header and anything after the values.
inline constexpr int64_t kWeightsFileBytesPerValue = 256;
inline constexpr int64_t kWeightsFileSlackBytes = int64_t{1} << 20;

// That length for a network of these sizes (negative sizes count as 0):
// about 23 MB for the recognition network's 84 535 values.
int64_t MaxWeightsFileBytes(int numInputs, int numHidden, int numOutputs);

// How ReadBoundedFile ended.
enum class BoundedRead { kOk, kCannotOpen, kNotRegular, kTooLarge };

// Reads the whole file at `path` into `text` when it is a regular file of at
// most `limit` bytes, opening it without blocking: a pipe or device is
// refused (kNotRegular) before a byte is read, a directory or a file that
// cannot be opened or read gives kCannotOpen, a longer file (or one that grows
// past the limit while it is read) kTooLarge.  `size` gets the file's length.
// The weights loader reads through it; so may anything that reads a file it
// does not trust.  On failure `text` is unspecified.
BoundedRead ReadBoundedFile(const std::string& path, int64_t limit, std::string& text,
                            int64_t& size);

// Appends `value` exactly as printf("%f") in the C locale writes it: fixed
// point, six decimals rounded from the exact binary value (ties to even), a
// minus sign for every negative value including -0.0, "inf"/"nan" spellings
// for the non-finite values.
void AppendFixed6(std::string& out, double value);

// The value of a white-space-free word as C-locale strtod gives it: the
// longest numeric prefix (decimal, hexadecimal, "inf", "infinity", "nan"),
// 0.0 when there is none, +-HUGE_VAL or the nearest small value when out of
// range.  Words of any length.
double ParseNumberPrefix(std::string_view word);

// The three sizes in the header of the weights file at `path` (inputs,
// hidden units, outputs), read from its first kilobyte; false with a reason
// in `error` when the file cannot be opened or read or its header is not
// three positive numbers.  For choosing the network a file is loaded into.
bool ReadWeightsSizes(const std::string& path, int sizes[3], std::string& error);

}  // namespace lumiro

#endif  // LUMIRO_NN_WEIGHTS_FILE_H
