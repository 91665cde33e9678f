// colour_samples.h - a colour page's own samples, for a searchable PDF that
// shows the page as it was scanned rather than in the grey it is read in.
#ifndef LUMIRO_IO_COLOUR_SAMPLES_H
#define LUMIRO_IO_COLOUR_SAMPLES_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lumiro {

// The red, green and blue samples of page `index` (0-based) of the raster
// image file `file` as Leptonica reads it (PNG, TIFF, GIF, WebP, BMP, PNM),
// any alpha laid on white paper: width x height x 3 bytes, row 0 at the top.
// Empty for a page without colour (grey, bilevel, a grey palette), for a
// JPEG (embedded as its file) or a PDF, and for a page Leptonica cannot read
// or reads at another size than width x height.  Prints nothing.
std::vector<uint8_t> ColourSamples(std::span<const uint8_t> file, size_t index, int width,
                                   int height);

}  // namespace lumiro

#endif  // LUMIRO_IO_COLOUR_SAMPLES_H
