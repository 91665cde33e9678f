// batch_reader.h - many inputs' pages read on several threads, their
// outcomes handed over in input order.
//
// Work is taken in input order: a worker reads the earliest page that is
// decoded and not yet taken, and decodes the next input only when no such
// page is waiting and fewer than `threads` + 1 inputs are decoded ahead of
// the one being handed over (so memory holds a few pages, not the batch).
// The calling thread hands over, strictly in order, each input once it is
// decoded and then each of its pages once it is read.  With one thread
// everything runs on the calling thread, input after input.
#ifndef LUMIRO_CLI_BATCH_READER_H
#define LUMIRO_CLI_BATCH_READER_H

#include <cstddef>
#include <functional>
#include <string>

#include "io/input_pages.h"
#include "engine/core/page_result.h"

namespace lumiro::cli {

// What reading one page gave, and the seconds its stages took.
struct PageOutcome {
  PageResult result;
  std::string error;  // why the page could not be read at all (an exception's text)
  double separation = 0.0, features = 0.0, network = 0.0, writing = 0.0;
};

struct BatchWork {
  // Decodes input i (any thread).
  std::function<InputPages(size_t input)> decode;
  // Reads a page (any thread); the page's levels are freed afterwards.
  std::function<PageOutcome(const InputPage& page)> read;
  // Input i has been decoded (calling thread, in order, before its pages).
  std::function<void(size_t input, const InputPages& decoded)> onInput;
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
