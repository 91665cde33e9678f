// compare.cc - the same searchable page written with libharu and with
// PoDoFo, to choose the PDF library by size, speed and validity.  Not part
// of the build (Lumiro uses libharu only); built and run by hand:
//
//   g++ -O2 -std=c++20 bench/pdf_libraries/compare.cc -o /tmp/pdf_compare \
//       $(pkg-config --cflags libpodofo) -lhpdf -lpodofo
//   bmptopnm data/example.bmp | ppmtopgm > /tmp/page.pgm
//   build/cli/lumiro recognize --reading adaptive --format tsv data/example.bmp > /tmp/page.tsv
//   /tmp/pdf_compare /tmp/page.pgm /tmp/page.tsv /tmp/out
//
// It writes OUT-{haru,podofo}-{grey,bilevel}.pdf: the 300 dpi page (grey as
// Flate; bilevel, thresholded at 128, as CCITT G4 with libharu, as 1-bit
// Flate with PoDoFo, which has no G4 encoder) with the TSV's words in
// Helvetica, invisible (mode 3), stretched to their boxes, and prints each
// library's median time of 15 writes and the file's size.  Check them with
// qpdf --check and pdftotext.
#include <hpdf.h>
#include <podofo/podofo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Loads one page once, then times both libraries writing it in grey and in two levels. Haru and
// Podofo take the same const Page and return the finished PDF as a byte string, so saving it stays
// outside the timing. Boxes remain in scan pixels, row 0 at the top, until a writer scales them to
// points and flips them, since PDF counts y upwards from the bottom edge.
struct Word {
  int left, top, width, height;
  std::string text;
};

struct Page {
  int width = 0, height = 0;
  std::vector<unsigned char> grey;
  std::vector<Word> words;
};

static Page Load(const char* pgm, const char* tsv) {
  Page page;
  std::ifstream in(pgm, std::ios::binary);
  std::string magic;
  int maxval;
  in >> magic >> page.width >> page.height >> maxval;
  // A binary PGM has one white-space byte between maxval and the pixels; left in the stream, it
  // would shift the whole image by one byte.
  in.get();
  page.grey.resize(static_cast<size_t>(page.width) * page.height);
  in.read(reinterpret_cast<char*>(page.grey.data()), page.grey.size());
  std::ifstream rows(tsv);
  std::string line;
  std::getline(rows, line);
  while (std::getline(rows, line)) {
    std::istringstream f(line);
    std::vector<std::string> c;
    for (std::string s; std::getline(f, s, '\t');) c.push_back(s);
    // Level 5 rows are the words. getline yields no field after a trailing tab, so a row with
    // empty text has 11 fields and is left out; its natural width of 0 would otherwise become a
    // divisor in both writers.
    if (c.size() == 12 && c[0] == "5")
      page.words.push_back({std::stoi(c[6]), std::stoi(c[7]), std::stoi(c[8]), std::stoi(c[9]), c[11]});
  }
  return page;
}

// Packs eight pixels to a byte, leftmost in the highest bit, with each row starting on a new byte;
// a set bit means light. At width 10 the stride is 2, and x = 9 lands in byte 1 as 0x80 >> 1 =
// 0x40.
static std::vector<unsigned char> Bits(const Page& p) {
  const int stride = (p.width + 7) / 8;
  std::vector<unsigned char> bits(static_cast<size_t>(stride) * p.height, 0);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.grey[static_cast<size_t>(y) * p.width + x] >= 128) bits[y * stride + x / 8] |= 0x80 >> (x % 8);
  return bits;
}

// Points per pixel, 0.24: a width of 2480 pixels becomes 595.2 points.
constexpr double kScale = 72.0 / 300.0;

static void HaruError(HPDF_STATUS, HPDF_STATUS, void*) {}

static std::string Haru(const Page& p, bool bilevel) {
  HPDF_Doc doc = HPDF_New(&HaruError, nullptr);
  HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
  HPDF_Font font = HPDF_GetFont(doc, "Helvetica", "WinAnsiEncoding");
  HPDF_Image image;
  if (bilevel) {
    const std::vector<unsigned char> bits = Bits(p);
    image = HPDF_Image_LoadRaw1BitImageFromMem(doc, bits.data(), p.width, p.height,
                                               (p.width + 7) / 8, HPDF_TRUE, HPDF_TRUE);
  } else {
    image = HPDF_LoadRawImageFromMem(doc, p.grey.data(), p.width, p.height, HPDF_CS_DEVICE_GRAY, 8);
  }
  HPDF_Page page = HPDF_AddPage(doc);
  const double w = p.width * kScale, h = p.height * kScale;
  HPDF_Page_SetWidth(page, w);
  HPDF_Page_SetHeight(page, h);
  HPDF_Page_DrawImage(page, image, 0, 0, w, h);
  HPDF_Page_BeginText(page);
  HPDF_Page_SetTextRenderingMode(page, HPDF_INVISIBLE);
  for (const Word& word : p.words) {
    // Set before measuring, because TextWidth uses the page's current font and size.
    HPDF_Page_SetFontAndSize(page, font, word.height * kScale);
    const double natural = HPDF_Page_TextWidth(page, word.text.c_str());
    // A box 200 pixels wide is 48 points, so a natural width of 40 is stretched by 1.2. The
    // baseline sits on the box's bottom edge: on 3508 rows (841.92 points), top 100 and height 50
    // give y = 841.92 - 36 = 805.92.
    HPDF_Page_SetTextMatrix(page, word.width * kScale / natural, 0, 0, 1, word.left * kScale,
                            h - (word.top + word.height) * kScale);
    HPDF_Page_ShowText(page, word.text.c_str());
  }
  HPDF_Page_EndText(page);
  HPDF_SaveToStream(doc);
  std::string out(HPDF_GetStreamSize(doc), '\0');
  HPDF_UINT32 size = out.size();
  // Rewinds the stream so that the read below starts at the PDF's first byte.
  HPDF_ResetStream(doc);
  HPDF_ReadFromStream(doc, reinterpret_cast<HPDF_BYTE*>(out.data()), &size);
  HPDF_Free(doc);
  return out;
}

static std::string Podofo(const Page& p, bool bilevel) {
  using namespace PoDoFo;
  PdfMemDocument doc;
  const double w = p.width * kScale, h = p.height * kScale;
  PdfPage* page = doc.CreatePage(PdfRect(0, 0, w, h));
  PdfImage image(&doc);
  image.SetImageColorSpace(ePdfColorSpace_DeviceGray);
  if (bilevel) {
    const std::vector<unsigned char> bits = Bits(p);
    PdfMemoryInputStream stream(reinterpret_cast<const char*>(bits.data()), bits.size());
    image.SetImageData(p.width, p.height, 1, &stream);
  } else {
    PdfMemoryInputStream stream(reinterpret_cast<const char*>(p.grey.data()), p.grey.size());
    image.SetImageData(p.width, p.height, 8, &stream);
  }
  PdfFont* font = doc.CreateFont("Helvetica", false, PdfEncodingFactory::GlobalWinAnsiEncodingInstance(),
                                 PdfFontCache::eFontCreationFlags_AutoSelectBase14, false);
  PdfPainter painter;
  painter.SetPage(page);
  // The last two arguments are scale factors per image pixel, not the target size that libharu
  // takes.
  painter.DrawImage(0, 0, &image, w / p.width, h / p.height);
  painter.SetTextRenderingMode(ePdfTextRenderingMode_Invisible);
  for (const Word& word : p.words) {
    font->SetFontSize(word.height * kScale);
    // The words share one font object, and StringWidth includes its scale; without this reset the
    // previous word's stretch would distort the natural width.
    font->SetFontScale(100.0);
    const double natural = font->GetFontMetrics()->StringWidth(word.text.c_str());
    font->SetFontScale(100.0 * word.width * kScale / natural);
    painter.SetFont(font);
    painter.DrawText(word.left * kScale, h - (word.top + word.height) * kScale, PdfString(word.text.c_str()));
  }
  // Completes the page's content, so it has to come before the document is written.
  painter.FinishPage();
  PdfRefCountedBuffer buffer;
  PdfOutputDevice device(&buffer);
  doc.Write(&device);
  return std::string(buffer.GetBuffer(), buffer.GetSize());
}

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: pdf_compare PAGE.pgm PAGE.tsv OUT\n");
    return 2;
  }
  const Page page = Load(argv[1], argv[2]);
  std::printf("%-8s %-8s %10s %10s\n", "library", "page", "ms", "bytes");
  for (bool bilevel : {false, true}) {
    for (int lib = 0; lib < 2; ++lib) {
      std::vector<double> ms;
      std::string pdf;
      for (int r = 0; r < 15; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        pdf = lib == 0 ? Haru(page, bilevel) : Podofo(page, bilevel);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      }
      // After sorting, index 15 / 2 = 7 is the eighth of 15 times, the median, which a single slow
      // run hardly moves.
      std::sort(ms.begin(), ms.end());
      const std::string name = std::string(argv[3]) + (lib == 0 ? "-haru-" : "-podofo-") +
                               (bilevel ? "bilevel" : "grey") + ".pdf";
      // Saves the last run's bytes; the temporary stream is flushed and closed at the end of the
      // statement.
      std::ofstream(name, std::ios::binary) << pdf;
      std::printf("%-8s %-8s %10.1f %10zu\n", lib == 0 ? "libharu" : "PoDoFo", bilevel ? "bilevel" : "grey",
                  ms[ms.size() / 2], pdf.size());
    }
  }
  return 0;
}
