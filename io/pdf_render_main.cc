// pdf_render_main.cc - lumiro-pdf-render, the process the reader renders a
// PDF's pages in (io/pdf_renderer.h starts it): Poppler and qpdf are loaded
// here and nowhere in the reader, a page's rendering is bounded in
// processor time and memory, and a crash ends this process alone.
//
//   lumiro-pdf-render DPI BOUND SECONDS MEMORY
// with the socket to the reader as descriptor 0 and the PDF as descriptor
// 3.  DPI as DecodeOptions::dpi, BOUND the page bound in pixels, SECONDS the
// processor time each page may take (the document's loading counts as
// well; 0: no bound), MEMORY the bytes of address space the process may
// take, its libraries' included (0: no bound).  A page past its time ends the
// process by SIGXCPU; an allocation past the memory bound ends it with
// kExitMemory.  Not a program for people: it prints nothing.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "io/grey_page.h"
#include "io/pdf_pages.h"
#include "io/pdf_render_protocol.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LUMIRO_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LUMIRO_SANITIZED 1
#endif

namespace {

using namespace lumiro;

// Set when an allocation failed: the memory bound was reached.
volatile sig_atomic_t g_refused = 0;

}  // namespace

// Every allocation of the process (Poppler's, qpdf's, the C++ library's)
// goes through these, so that one the memory bound refuses is known even
// where the library copes with it.  A sanitizer brings its own allocator
// (and the memory bound is not set under it).
#ifndef LUMIRO_SANITIZED
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t n) {
  void* p = __libc_malloc(n);
  if (p == nullptr) g_refused = 1;
  return p;
}
void* calloc(size_t n, size_t size) {
  void* p = __libc_calloc(n, size);
  if (p == nullptr && n != 0 && size != 0) g_refused = 1;
  return p;
}
void* realloc(void* old, size_t n) {
  void* p = __libc_realloc(old, n);
  if (p == nullptr && n != 0) g_refused = 1;
  return p;
}
}
#endif

namespace {

// An abort after a refused allocation (an uncaught std::bad_alloc, a
// library that gives up) is the memory bound's doing.
void OnAbort(int) {
  if (g_refused) _exit(pdf_render::kExitMemory);
  signal(SIGABRT, SIG_DFL);
  raise(SIGABRT);
}

bool WriteAll(const void* data, size_t n) {
  const auto* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(0, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// The next page asked for; false once the reader has closed the socket.
bool ReadIndex(int32_t& index) {
  char* p = reinterpret_cast<char*>(&index);
  size_t n = sizeof index;
  while (n > 0) {
    const ssize_t r = ::read(0, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// The processor time the process may take from now: `seconds` more (the
// soft limit, whose SIGXCPU ends the process).
void BoundProcessorTime(double seconds) {
  if (seconds <= 0) return;
  rusage used{};
  getrusage(RUSAGE_SELF, &used);
  const double now = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                     (used.ru_utime.tv_usec + used.ru_stime.tv_usec) * 1e-6;
  rlimit limit{};
  getrlimit(RLIMIT_CPU, &limit);
  rlim_t soft = static_cast<rlim_t>(std::ceil(now + seconds));
  if (limit.rlim_max != RLIM_INFINITY && soft > limit.rlim_max) soft = limit.rlim_max;
  limit.rlim_cur = soft;
  setrlimit(RLIMIT_CPU, &limit);
}

std::string Cut(std::string text) {
  if (text.size() > pdf_render::kMostTextBytes) text.resize(pdf_render::kMostTextBytes);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return pdf_render::kExitUsage;
  char* end = nullptr;
  const long dpi = std::strtol(argv[1], &end, 10);
  const long long bound = std::strtoll(argv[2], &end, 10);
  const double seconds = std::strtod(argv[3], &end);
  const long long memory = std::strtoll(argv[4], &end, 10);
  if (dpi < 0 || bound <= 0 || !(seconds >= 0) || memory < 0) return pdf_render::kExitUsage;

  // No core files: a page that crashes Poppler is named by the reader.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  signal(SIGABRT, OnAbort);
  signal(SIGPIPE, SIG_DFL);
  SilencePoppler();

  // The document is read through its descriptor, as far as each page needs.
  struct stat st {};
  if (fstat(3, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return pdf_render::kExitUsage;
#ifndef LUMIRO_SANITIZED
  if (memory > 0) {
    const rlimit limit{static_cast<rlim_t>(memory), static_cast<rlim_t>(memory)};
    setrlimit(RLIMIT_AS, &limit);
  }
#endif

  BoundProcessorTime(seconds);
  CPopplerDocument doc;
  std::string problem;
  const DecodeStatus loaded = doc.Load("/proc/self/fd/3", static_cast<int>(dpi), problem);
  if (g_refused) return pdf_render::kExitMemory;
  problem = Cut(problem);
  pdf_render::DocumentRecord header;
  header.status = static_cast<int32_t>(loaded);
  header.pages = loaded == DecodeStatus::kOk ? doc.Pages() : 0;
  header.textBytes = static_cast<uint32_t>(problem.size());
  if (!WriteAll(&header, sizeof header) || !WriteAll(problem.data(), problem.size())) return 0;
  if (loaded != DecodeStatus::kOk) return 0;

  for (int32_t index = 0; ReadIndex(index);) {
    BoundProcessorTime(seconds);
    GreyPage page;
    problem.clear();
    const DecodeStatus status = doc.Render(index, bound, page, problem);
    if (g_refused) return pdf_render::kExitMemory;
    const std::string text = Cut(status == DecodeStatus::kOk ? page.failure : problem);
    pdf_render::PageRecord record;
    record.status = static_cast<int32_t>(status);
    const bool levels = status == DecodeStatus::kOk && page.failure.empty();
    record.dpi = page.dpi;
    record.width = levels ? page.width : 0;
    record.height = levels ? page.height : 0;
    record.textBytes = static_cast<uint32_t>(text.size());
    if (!WriteAll(&record, sizeof record) || !WriteAll(text.data(), text.size()) ||
        (levels && !WriteAll(page.grey.data(), page.grey.size()))) {
      return 0;
    }
  }
  return 0;
}
