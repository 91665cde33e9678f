// batch_reader.h - many inputs' pages read on several threads, their
// outcomes handed over in input order.
//
// Inputs are opened in order and their pages decoded one at a time as they
// are taken (io/input_pages.h CInputStream): a worker takes the earliest
// page not yet taken of an open input (no other worker decoding from that
// input at that moment), decodes it and reads it; else it opens the next
// input, no more than `threads` inputs ahead of the one being handed over.
// At most 2 x `threads` pages are taken and not yet handed over, whatever
// the inputs' page counts, so memory holds a few pages, never an input's
// every page nor the batch.  The calling thread hands over, strictly in
// order, each input once it is opened and then each of its pages once it
// is read.  With one thread everything runs on the calling thread, page
// after page.
#ifndef LUMIRO_CLI_BATCH_READER_H
#define LUMIRO_CLI_BATCH_READER_H

#include <cstddef>
#include <functional>
#include <string>

#include "io/input_pages.h"
#include "engine/core/page_result.h"

namespace lumiro::cli {

// What reading one page gave, and the seconds its stages took (its
// decoding's too).
struct PageOutcome {
  PageResult result;
  std::string error;  // why the page could not be read at all (an exception's text)
  double separation = 0.0, features = 0.0, network = 0.0, writing = 0.0;
  ImportTimes decoding;
};

struct BatchWork {
  // Opens input i (any thread).
  std::function<CInputStream(size_t input)> open;
  // Reads a page (any thread); the page's levels are freed afterwards.
  std::function<PageOutcome(const InputPage& page)> read;
  // Input i has been opened (calling thread, in order, before its pages).
  std::function<void(size_t input, const CInputStream& opened)> onInput;
  // Page p of input i has been read (calling thread, in order).
  std::function<void(size_t input, const InputPage& page, PageOutcome& outcome)> onPage;
};

// Runs the work over `inputs` inputs with `threads` worker threads (1 or
// more) and returns when every page has been handed over.
void RunBatch(size_t inputs, int threads, const BatchWork& work);

// The processors this process may run on (its affinity: taskset, a
// container's CPU set), at least 1.
int UsableProcessors();

}  // namespace lumiro::cli

#endif  // LUMIRO_CLI_BATCH_READER_H
