// pdf_pages.cc - PDF pages through Poppler's C++ interface: the page box
// checked against the bound, then the page rendered in grey and copied row
// by row (converted by luminance when Poppler hands over colour).
#include "io/pdf_pages.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "io/grey_page.h"
#include "io/page_limit.h"
#include "io/pdf_image_dpi.h"
#include "io/pix_grey.h"

namespace lumiro {
namespace {

void IgnoreMessage(const std::string&, void*) {}

// The grey levels of a rendered page.  False for a format it does not know.
bool ImageToGrey(const poppler::image& image, GreyPage& page) {
  const int w = image.width(), h = image.height();
  const size_t cols = static_cast<size_t>(w), stride = static_cast<size_t>(image.bytes_per_row());
  page.width = w;
  page.height = h;
  page.grey = GreyPageBuffer(cols, static_cast<size_t>(h));
  const auto* data = reinterpret_cast<const uint8_t*>(image.const_data());
  for (size_t r = 0; r < static_cast<size_t>(h); ++r) {
    const uint8_t* src = data + r * stride;
    uint8_t* dst = page.grey.data() + r * cols;
    switch (image.format()) {
      case poppler::image::format_gray8:
        std::memcpy(dst, src, cols);
        break;
      case poppler::image::format_rgb24:
      case poppler::image::format_argb32:  // 32-bit words 0xAARRGGBB in memory order B, G, R, A
        for (size_t c = 0; c < cols; ++c) {
          const uint8_t* p = src + 4 * c;
          const unsigned lum = Luminance(p[2], p[1], p[0]);
          const unsigned a = image.format() == poppler::image::format_argb32 ? p[3] : 255;
          dst[c] = static_cast<uint8_t>((lum * a + 255 * (255 - a) + 127) / 255);
        }
        break;
      case poppler::image::format_bgr24:
        for (size_t c = 0; c < cols; ++c) {
          const uint8_t* p = src + 3 * c;
          dst[c] = Luminance(p[2], p[1], p[0]);
        }
        break;
      default:
        return false;
    }
  }
  return true;
}

// Whether the page box `box` rendered at `dpi` fits `bound` once enlarged;
// `problem` says why not.
bool FitsAt(const poppler::rectf& box, int dpi, int64_t bound, std::string& problem) {
  const double scale = dpi / 72.0;
  const double w = std::ceil(std::fabs(box.width()) * scale);
  const double h = std::ceil(std::fabs(box.height()) * scale);
  // Beyond 2^40 a size is too large whatever it is exactly (and stays exact
  // as an integer).
  const auto pixels = [](double v) {
    return std::isfinite(v) ? static_cast<int64_t>(std::min(v, 0x1p40)) : int64_t{1} << 40;
  };
  return CheckPageSize(pixels(w), pixels(h), bound, problem) == DecodeStatus::kOk;
}

}  // namespace

void SilencePoppler() { poppler::set_debug_error_function(IgnoreMessage, nullptr); }

CPopplerDocument::CPopplerDocument() = default;
CPopplerDocument::~CPopplerDocument() = default;

DecodeStatus CPopplerDocument::Load(const std::string& path, int dpi, std::string& problem) {
  m_doc.reset(poppler::document::load_from_file(path));
  if (!m_doc) {
    problem = "not a readable PDF document";
    return DecodeStatus::kCorrupt;
  }
  if (m_doc->is_locked()) {
    problem = "password-protected PDF document";
    return DecodeStatus::kCannotRead;
  }
  m_count = m_doc->pages();
  if (m_count <= 0) {
    problem = "PDF document without pages";
    return DecodeStatus::kCorrupt;
  }
  // A page that is one scanned image is rendered at the image's resolution
  // unless a resolution was chosen (Poppler and qpdf must agree on the
  // pages for that).
  m_dpi = dpi;
  if (dpi == kAutoDpi) {
    m_imageDpi = PdfPageImageDpiOfFile(path);
    if (m_imageDpi.size() != static_cast<size_t>(m_count)) m_imageDpi.clear();
  }
  return DecodeStatus::kOk;
}

DecodeStatus CPopplerDocument::Render(int i, int64_t bound, GreyPage& grey, std::string& problem) {
  const std::unique_ptr<poppler::page> page(i >= 0 && i < m_count ? m_doc->create_page(i)
                                                                   : nullptr);
  if (!page) {
    problem = "cannot be read";
    return DecodeStatus::kCorrupt;
  }
  const poppler::rectf box = page->page_rect(poppler::crop_box);
  const int pageDpi =
      m_dpi != kAutoDpi ? m_dpi
      : !m_imageDpi.empty() && m_imageDpi[static_cast<size_t>(i)] > 0
          ? static_cast<int>(std::clamp(m_imageDpi[static_cast<size_t>(i)], double{kMinDpi},
                                        double{kMaxDpi}))
          : kDefaultDpi;
  std::string tooLarge;
  if (!FitsAt(box, pageDpi, bound, tooLarge)) {
    // Refused alone: the document's other pages are still read.
    int fits = 0;  // the largest resolution that fits, found by halving
    for (int lo = kMinDpi, hi = pageDpi - 1; lo <= hi;) {
      const int mid = lo + (hi - lo) / 2;
      std::string unused;
      if (FitsAt(box, mid, bound, unused)) {
        fits = mid;
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    grey = GreyPage{};
    grey.failure = "rendered at " + std::to_string(pageDpi) + " dpi, a " + tooLarge +
                   (fits > 0 ? "; --dpi " + std::to_string(fits) + " would fit"
                             : "; too large at any resolution");
    return DecodeStatus::kOk;
  }
  poppler::page_renderer renderer;
  renderer.set_image_format(poppler::image::format_gray8);
  renderer.set_render_hint(poppler::page_renderer::antialiasing);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
  renderer.set_paper_color(0xffffffff);
  const poppler::image image = renderer.render_page(page.get(), pageDpi, pageDpi);
  std::string unused;
  if (!image.is_valid() ||
      CheckPageSize(image.width(), image.height(), bound, unused) != DecodeStatus::kOk ||
      !ImageToGrey(image, grey)) {
    problem = "cannot be rendered";
    return DecodeStatus::kCorrupt;
  }
  grey.dpi = pageDpi;
  return DecodeStatus::kOk;
}

}  // namespace lumiro
