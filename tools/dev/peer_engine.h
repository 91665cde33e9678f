// peer_engine.h - the other OCR engines `lumiro-dev eval --compare` measures
// Lumiro against: ocrad and tesseract, each run as its own process on a
// grey page written as a binary PGM file, its standard output taken as the
// page's text.
//
//   ocrad      ocrad -F utf8 PAGE.pgm
//   tesseract  tesseract PAGE.pgm - --psm P --dpi 300   (OMP_THREAD_LIMIT=1)
//
// tesseract is told the resolution, as a PGM file cannot say it; one thread,
// so that its time compares with one-threaded engines.  Standard error of
// the peers (progress, warnings) is discarded.
#ifndef LUMIRO_TOOLS_DEV_PEER_ENGINE_H
#define LUMIRO_TOOLS_DEV_PEER_ENGINE_H

#include <optional>
#include <string>

#include "io/grey_page.h"

namespace lumiro::cli {

enum class PeerEngine { kOcrad, kTesseract };

// The engine called `name` ("ocrad", "tesseract"), or nullopt.
std::optional<PeerEngine> PeerByName(const std::string& name);
const char* PeerName(PeerEngine engine);
// The Debian packages that install it, for the message when it is missing.
const char* PeerPackages(PeerEngine engine);
// Whether its program is an executable file in a directory of PATH.
bool PeerInstalled(PeerEngine engine);

// Writes `page` as a binary PGM (P5, maxval 255).  False with `error`
// naming the file when it cannot be written.
bool WritePgm(const GreyPage& page, const std::string& path, std::string& error);

struct PeerSettings {
  int psm = 3;    // tesseract's page segmentation mode
  int dpi = 300;  // the page's resolution, told to tesseract
};

// Runs `engine` on the PGM file at `pgm`; its standard output becomes
// `text`.  False with `error` set when it cannot be started, is killed or
// exits with a status other than 0.  Not thread-safe (it forks).
bool RunPeer(PeerEngine engine, const std::string& pgm, const PeerSettings& settings,
             std::string& text, std::string& error);

}  // namespace lumiro::cli

#endif  // LUMIRO_TOOLS_DEV_PEER_ENGINE_H
