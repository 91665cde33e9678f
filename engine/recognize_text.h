// recognize_text.h - one complete recognition run as the desktop application
// and the command line make it: the recognizer's read with progress,
// messages, diagnostics and the result file.
//
// RecognizeText reads the text image file into a page, separates the page
// into characters, classifies every character with the perceptron, corrects
// it with the fixed rules and appends the text to the result file.
// RecognizePage does the same from a page already in memory.  The first
// failing step ends the run; a failed run appends nothing.
#ifndef LUMIRO_ENGINE_RECOGNIZE_TEXT_H
#define LUMIRO_ENGINE_RECOGNIZE_TEXT_H

#include <string>

#include "engine/recognizer.h"
#include "io/result_file.h"
#include "image/page_view.h"
#include "platform/platform.h"

namespace lumiro {

// Run statuses.  The desktop application tells only zero from non-zero, and
// cancellation from the rest.
inline constexpr int kRunOk = 0;
inline constexpr int kRunInputFailed = 1;   // text image rejected, separation or size failure
inline constexpr int kRunCharFailed = -1;   // a character's pixels, bitmap or features failed
inline constexpr int kRunCancelled = 2;     // the progress control asked to stop; nothing shown

// The character stage, between the run's first and last steps: separates
// the page, loads the weights, reads every character with the recognizer
// and, only when every character succeeded, appends the page's text to the
// target.  On the way it sets progress positions 30 (separation), 50
// (set-up) and 60 (the character loop), writes the per-character diagnostic
// lines ("Character %d bitmap" and the 75 outputs), shows the messages the
// user must act on and writes the failing step of a character on the error
// stream.
//
// Returns 0 (text written), 1 (separation failed, a box larger than 128, the
// weights file refused, or the result could not be written), -1 (a
// character's pixels, bitmap or features could not be produced) or 2 (the
// progress reported cancellation; nothing shown).  Nothing is written to
// `target` unless the status is 0.
// Shows what the run shows for a failed read, and returns the run's status
// for it: the separation's message and "Error in character separation.."
// (1), the failing character's line on the error stream (1 for a box too
// big, -1 otherwise), nothing for a cancelled read (2).  0 for a read that
// succeeded.
int ReportReadFailure(const PageResult& result);

// `observer`, when given, is told of the read's steps as well.  With
// Reading::kAdaptive the page is read adaptively (engine/adaptive/adaptive_read.h): it
// never fails on the page's content and writes no per-character lines; the
// weights, the progress positions, cancellation and the result file are as
// above.
int RunCharacterStage(const PageView& page, const std::string& weightsPath, int threshold,
                      CProgress& progress, const ResultTarget& target,
                      CReadObserver* observer = nullptr, Reading reading = Reading::kExact);

// Progress positions: 10 at the start, 90 in the end steps.  Messages the
// user must act on go through the current platform.  `threshold` is the
// threshold of the import that made the page; the bitmaps are built with it.
//
// When the text image file cannot be opened the run shows "Could not open
// file" and "Click on Browse Button first" and returns kRunInputFailed; the
// process keeps running.
//
// This form appends the text to the user's result file, DefaultResultPath().
int RecognizeText(const std::string& textImagePath, const std::string& weightsPath, int threshold,
                  CProgress& progress);

// The same run, writing the text to `target`, with the fixed rules or
// (Reading::kAdaptive) adaptively.
int RecognizeText(const std::string& textImagePath, const std::string& weightsPath, int threshold,
                  CProgress& progress, const ResultTarget& target,
                  Reading reading = Reading::kExact);

// The run from the page in memory, with the same progress positions,
// messages, diagnostics and result as RecognizeText gives for the text image
// file of that page.  `observer`, when given, is told of the read's steps.
int RecognizePage(const PageView& page, const std::string& weightsPath, int threshold,
                  CProgress& progress, const ResultTarget& target,
                  CReadObserver* observer = nullptr);

}  // namespace lumiro

#endif  // LUMIRO_ENGINE_RECOGNIZE_TEXT_H
