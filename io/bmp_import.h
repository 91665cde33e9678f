// bmp_import.h - BMP import and binarisation: an 8-bit BMP page becomes
// the text image file "charx.txt" that every recognition run reads.
//
// The page is enlarged with white to multiples of 16, a between-class
// variance threshold in the manner of Otsu's method is computed over all its
// grey levels (the added white included), and every pixel darker than the
// threshold is written as ink ("00"), every other pixel as background ("FF").
#ifndef LUMIRO_IO_BMP_IMPORT_H
#define LUMIRO_IO_BMP_IMPORT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "io/grey_page.h"

namespace lumiro {

// The in-memory import: decodes the bitmap, enlarges it with 255 to multiples
// of 16 and computes the threshold.  No files, no process-wide state.
// Returns 0, or -1 with `error` saying what is wrong with the bitmap (without
// its file name) and `out` untouched.
int PreparePage(std::span<const uint8_t> bmpFile, ImportedPage& out, std::string& error);

// Seconds spent by LoadPage reading and decoding the file, and computing the
// threshold.
struct ImportTimes {
  double decode = 0.0;
  double threshold = 0.0;
};

// PreparePage from the bitmap file at `bitmapPath`, read with the same
// bounds as the import; `error` names the file.  The file's bytes are freed
// before the threshold is computed.  `out` is untouched on failure.
int LoadPage(const std::string& bitmapPath, ImportedPage& out, std::string& error,
             ImportTimes* times = nullptr);

// The full import: reads the bitmap at `bitmapPath`, writes the text image
// file `directory` + "/charx.txt" (a new file beside the old one, renamed
// over it when complete) and stores the threshold in `*threshold` (when
// given).  Returns 0 on success.  On failure returns -1, stores a message
// naming the file and the problem in `*error` (when given) and changes
// nothing: no file is written or left behind, an existing text image file
// and `*threshold` keep their values.
int ImportBmp(const std::string& bitmapPath, const std::string& directory, int* threshold,
                 std::string* error = nullptr);

}  // namespace lumiro

#endif  // LUMIRO_IO_BMP_IMPORT_H
