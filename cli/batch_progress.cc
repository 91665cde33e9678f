// batch_progress.cc - the progress line, drawn in place on a terminal.
#include "cli/batch_progress.h"

#include <cstdio>

namespace lumiro::cli {

// Keeps the page counts behind a progress line and writes it to standard error, with rate and
// remaining time worked out from a steady clock started at construction. A drawn line is erased by
// Clear, which the destructor also calls.
CBatchProgress::CBatchProgress(size_t inputs, bool enabled) : m_enabled(enabled), m_pages(inputs) {}

CBatchProgress::~CBatchProgress() { Clear(); }

void CBatchProgress::InputDecoded(size_t pages) {
  // Of 3 inputs, one that holds 4 pages makes the total 3 - 1 + 4 = 6.
  m_pages = m_pages - 1 + pages;  // the input counted as one page so far
}

void CBatchProgress::PageDone() {
  ++m_done;
  Draw();
}

void CBatchProgress::Clear() {
  if (!m_drawn) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  m_drawn = false;
}

void CBatchProgress::Draw() {
  if (!m_enabled) return;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  const double rate = seconds > 0.0 ? static_cast<double>(m_done) / seconds : 0.0;
  // The counts are unsigned, so a plain subtraction would wrap if more were done than known.
  const size_t left = m_pages > m_done ? m_pages - m_done : 0;
  if (rate > 0.0) {
    std::fprintf(stderr, "\r\033[Klumiro: page %zu of %zu, %.2f pages/s, %.0f s left", m_done,
                 m_pages, rate, static_cast<double>(left) / rate);
  } else {
    std::fprintf(stderr, "\r\033[Klumiro: page %zu of %zu", m_done, m_pages);
  }
  std::fflush(stderr);
  m_drawn = true;
}

}  // namespace lumiro::cli
