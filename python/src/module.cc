// module.cc - lumiro._lumiro, the compiled half of the `lumiro` Python
// package: the engine core's reader and the pages it reads, bound with
// pybind11.  The package's Python half (lumiro/__init__.py) builds the public
// API on it: sources told apart, the default weights, the result types.
//
// Decoding and reading run without the global interpreter lock, so Python
// threads read pages in parallel.  Every failure becomes one of the
// package's exceptions (DecodeError, RecognitionError, WeightsError) with
// the file and the reason; nothing is shown or printed and the process never
// ends here.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/adaptive/adaptive_classes.h"
#include "engine/core/rules.h"
#include "engine/core/shipped_networks.h"
#include "engine/adaptive/page_layout.h"
#include "image/orientation.h"
#include "io/decode.h"
#include "output/alto_writer.h"
#include "output/hocr_writer.h"
#include "output/page_blocks.h"
#include "output/page_info.h"
#include "output/pdf_writer.h"
#include "output/tsv_writer.h"
#include "output/utf8.h"
#include "python/src/array_pages.h"
#include "python/src/glyph_confidence.h"
#include "python/src/page_reader.h"
#include "python/src/source_pages.h"

namespace py = pybind11;

namespace lumiro::python {
namespace {

// The package's exception `name`, made with (file, reason) and raised.
void RaisePackageError(const char* name, const std::string& file, const std::string& reason) {
  const py::object type = py::module_::import("lumiro").attr(name);
  const py::object error = type(file, reason);
  PyErr_SetObject(type.ptr(), error.ptr());
}

// A box as Python sees it: (left, top, right, bottom) with right and bottom
// one past the last column and row, so that page[top:bottom, left:right]
// holds the item's pixels.
py::tuple BoxTuple(const ComponentBox& b) {
  return py::make_tuple(b.left, b.top, b.right + 1, b.bottom + 1);
}

// Every component as (text, character, box, line, winner, winner value,
// runner-up, runner-up value, rule, merged).
py::list Components(const ReadPage& page) {
  py::list out;
  for (const CharacterResult& c : page.result.characters) {
    out.append(py::make_tuple(c.text, std::string(1, c.character), BoxTuple(c.box), c.line,
                              OutputText(page.result.adaptiveClasses, c.winner), c.winnerValue,
                              OutputText(page.result.adaptiveClasses, c.runnerUp), c.runnerUpValue,
                              RuleName(c.rule), c.merged));
  }
  return out;
}

PageInfo InfoOf(const ReadPage& page, int pageNumber) {
  return PageInfo{page.name, page.width, page.height, pageNumber, page.damage, page.dpi};
}

// The page's lines as (text, box, words), each word (text, box, confidence,
// chars), each char (text, box, confidence); boxes clipped to the input
// image, as the output formats give them.
py::list Lines(const ReadPage& page) {
  const std::vector<double> glyphs = GlyphConfidences(page.result);
  size_t glyph = 0;
  py::list lines;
  for (const Line& line : PageLines(page.result, InfoOf(page, 1))) {
    py::list words;
    std::string lineText;
    for (const Word& word : line.words) {
      py::list chars;
      size_t pos = 0;
      for (const ComponentBox& box : word.charBoxes) {
        const std::string_view text =
            pos < word.text.size() ? NextCodePoint(word.text, pos).bytes : std::string_view();
        const double confidence = glyph < glyphs.size() ? glyphs[glyph] : word.confidence;
        ++glyph;
        chars.append(py::make_tuple(py::str(text.data(), text.size()), BoxTuple(box), confidence));
      }
      words.append(py::make_tuple(word.text, BoxTuple(word.box), word.confidence, chars));
      if (!lineText.empty()) lineText += ' ';
      lineText += word.text;
    }
    lines.append(py::make_tuple(lineText, BoxTuple(line.box), words));
  }
  return lines;
}

// The page's blocks in reading order as (box, paragraphs), each paragraph
// (box, indexes of its lines in Lines()).
py::list Blocks(const ReadPage& page) {
  const PageInfo info = InfoOf(page, 1);
  std::vector<int> lineAt;  // Lines()'s index of a page line
  int index = 0;
  for (const Line& line : PageLines(page.result, info)) {
    if (line.pageLine >= static_cast<int>(lineAt.size())) lineAt.resize(line.pageLine + 1, -1);
    lineAt[static_cast<size_t>(line.pageLine)] = index++;
  }
  py::list blocks;
  for (const Block& block : PageBlocks(page.result, info)) {
    py::list paragraphs;
    for (const Paragraph& paragraph : block.paragraphs) {
      py::list lines;
      for (const Line& line : paragraph.lines) lines.append(lineAt[static_cast<size_t>(line.pageLine)]);
      paragraphs.append(py::make_tuple(BoxTuple(paragraph.box), lines));
    }
    blocks.append(py::make_tuple(BoxTuple(block.box), paragraphs));
  }
  return blocks;
}

// An hOCR document of `pages`, numbered from 1.
std::string HocrDocument(const std::vector<const ReadPage*>& pages) {
  std::string document = HocrDocumentStart(static_cast<int>(pages.size()));
  int number = 1;
  for (const ReadPage* page : pages) document += WriteHocrPage(page->result, InfoOf(*page, number++));
  return document + HocrDocumentEnd();
}

// An ALTO document of `pages`, numbered from 1.
std::string AltoDocument(const std::vector<const ReadPage*>& pages) {
  std::vector<std::pair<PageResult, PageInfo>> numbered;
  int number = 1;
  for (const ReadPage* page : pages) numbered.emplace_back(page->result, InfoOf(*page, number++));
  return WriteAlto(numbered);
}

// A PDF of `pages`' words alone (no picture), each page `dpi` dots an inch
// (0: its own, else 300).
py::bytes TextPdf(const std::vector<const ReadPage*>& pages, int dpi) {
  std::string pdf, error;
  {
    py::gil_scoped_release unlocked;
    CPdfDocument document;
    int number = 1;
    for (const ReadPage* page : pages) {
      PageInfo info = InfoOf(*page, number++);
      if (dpi > 0) info.dpi = dpi;
      if (!document.AddPage(page->result, info, PdfImage{}, error)) {
        error = page->name + ": " + error;
        break;
      }
    }
    if (error.empty()) document.Finish(pdf, error);
  }
  if (!error.empty()) throw std::runtime_error("the PDF cannot be made: " + error);
  return py::bytes(pdf);
}

py::list Skipped(const ReadPage& page) {
  py::list out;
  for (const ComponentBox& b : page.result.skipped) out.append(BoxTuple(b));
  return out;
}

// "R x C" or "R x C x S": an array's shape as messages give it.
std::string ShapeText(const py::array& array) {
  std::string text;
  for (py::ssize_t d = 0; d < array.ndim(); ++d) {
    if (d > 0) text += " x ";
    text += std::to_string(array.shape(d));
  }
  return text.empty() ? "a scalar" : text;
}

// The pixels of a page array: rows x columns of grey levels, or rows x
// columns x samples (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA, or CMYK when
// `model` is "cmyk"), of uint8; grey may be uint16 (native byte order).
// TypeError for another dtype, ValueError for another shape.
PixelArray PixelsOf(const py::array& array, const std::string& model) {
  const bool narrow = py::isinstance<py::array_t<uint8_t>>(array);
  const bool wide = py::isinstance<py::array_t<uint16_t>>(array);
  if (!narrow && !wide) {
    throw py::type_error("a page array holds uint8 samples (0 black .. 255 white), or uint16 "
                         "grey levels; this one holds " + std::string(py::str(array.dtype())) +
                         " (scale it to 0 .. 255 and convert it with .astype(numpy.uint8))");
  }
  const py::ssize_t samples = array.ndim() == 3 ? array.shape(2) : 1;
  if ((array.ndim() != 2 && array.ndim() != 3) || samples < 1 || samples > 4) {
    throw py::value_error("a page array is rows x columns of grey levels, or rows x columns x "
                          "1, 2, 3 or 4 samples (grey, grey and alpha, RGB, RGBA); this one is " +
                          ShapeText(array));
  }
  if (wide && samples != 1) {
    throw py::type_error("uint16 samples are taken for grey pages only (rows x columns); this "
                         "array is " + ShapeText(array) + " of uint16 (convert it to uint8)");
  }
  if (model == "cmyk" && samples != 4)
    throw py::value_error("a CMYK page array is rows x columns x 4; this one is " + ShapeText(array));
  static constexpr PixelLayout kLayouts[] = {PixelLayout::kGrey, PixelLayout::kGreyAlpha,
                                             PixelLayout::kRgb, PixelLayout::kRgba};
  PixelArray pixels;
  pixels.data = static_cast<const uint8_t*>(array.data());
  pixels.rows = array.shape(0);
  pixels.cols = array.shape(1);
  pixels.rowStride = array.strides(0);
  pixels.colStride = array.strides(1);
  pixels.sampleStride = array.ndim() == 3 ? array.strides(2) : 0;
  pixels.layout = model == "cmyk" ? PixelLayout::kCmyk : kLayouts[samples - 1];
  pixels.wide = wide;
  return pixels;
}

std::vector<InputPage> ArrayPages(const py::array& array, const std::string& model,
                                   const std::string& name, bool binarise = true) {
  const PixelArray pixels = PixelsOf(array, model);
  std::vector<InputPage> pages;
  py::gil_scoped_release unlocked;
  pages.push_back(PageOfPixels(pixels, name, binarise));
  return pages;
}

// A 2-D uint8 array of `levels`, rows x cols.
py::array_t<uint8_t> LevelsArray(const std::vector<uint8_t>& levels, int64_t rows, int64_t cols) {
  py::array_t<uint8_t> out({rows, cols});
  std::copy(levels.begin(), levels.end(), out.mutable_data());
  return out;
}

// The orientation of the source's first page as (angle, confidence, skew):
// its turn, and the degrees (clockwise) that would straighten it as the
// adaptive layout measures them; the pages are binarised (ink 0).
// The first page of a source (ForEachPage: the source's failure thrown when
// none of its pages can be decoded).
std::vector<InputPage> FirstPage(CInputStream&& source, const std::string& name) {
  std::vector<InputPage> pages;
  ForEachPage(source, name, [&](InputPage&& page) {
    if (pages.empty()) pages.push_back(std::move(page));
  }, true);
  return pages;
}

py::tuple FirstPageOrientation(const std::vector<InputPage>& pages) {
  PageOrientation o;
  double skew = 0.0;
  if (!pages.empty()) {
    py::gil_scoped_release unlocked;
    o = MeasureOrientation(pages.front().View(), 0);
    skew = MeasureSkew(pages.front().View());
  }
  return py::make_tuple(o.angle, o.confidence, skew);
}

}  // namespace
}  // namespace lumiro::python

PYBIND11_MODULE(_lumiro, m) {
  using namespace lumiro;
  using namespace lumiro::python;
  m.doc() = "The compiled engine under the lumiro package; use lumiro, not this module.";
  m.attr("__version__") = LUMIRO_VERSION;

  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const DecodeFailure& e) {
      RaisePackageError("DecodeError", e.file, e.reason);
    } catch (const ReadFailure& e) {
      RaisePackageError(e.kind == ReadFailure::Kind::kWeights ? "WeightsError" : "RecognitionError",
                        e.file, e.reason);
    }
  });

  py::class_<ReadPage>(m, "Page", "One page and what was read on it.")
      .def_readonly("name", &ReadPage::name)
      .def_readonly("number", &ReadPage::number)
      .def_readonly("width", &ReadPage::width)
      .def_readonly("height", &ReadPage::height)
      .def_readonly("dpi", &ReadPage::dpi)
      .def_readonly("damage", &ReadPage::damage)
      .def_property_readonly("failure",
                             [](const ReadPage& p) {
                               return p.failure == ReadPage::Failure::kDecode        ? "decode"
                                      : p.failure == ReadPage::Failure::kRecognition ? "recognition"
                                                                                     : "";
                             })
      .def_readonly("reason", &ReadPage::reason)
      // A page that failed adds no text, as in the command's text output.
      .def_property_readonly("text",
                             [](const ReadPage& p) {
                               return p.failure == ReadPage::Failure::kNone ? p.result.Text()
                                                                            : std::string();
                             })
      .def_property_readonly("orientation",
                             [](const ReadPage& p) {
                               const int turned =
                                   static_cast<int>(std::lround(360.0 - p.result.textAngle)) % 360;
                               return py::make_tuple(turned, p.result.orientationConfidence);
                             })
      .def_property_readonly("line_count", [](const ReadPage& p) { return p.result.lineCount; })
      .def("components", &Components)
      .def("lines", &Lines)
      .def("blocks", &Blocks)
      .def(
          "tsv", [](const ReadPage& p, int number) { return WriteTsv(p.result, InfoOf(p, number)); },
          py::arg("page_number"))
      .def("skipped", &Skipped);

  m.def("tsv_header", &TsvHeader);
  m.def("hocr_document", &HocrDocument, py::arg("pages"));
  m.def("alto_document", &AltoDocument, py::arg("pages"));
  m.def("text_pdf", &TextPdf, py::arg("pages"), py::arg("dpi"));

  m.def("network_file",
        [](const std::string& reading, const std::string& directory) {
          return NetworkFileFor(ReadingNamed(reading).value_or(Reading::kExact), directory);
        },
        py::arg("reading"), py::arg("directory"),
        "The network file a reading uses in a directory of shipped networks.");

  m.def(
      "orientation_file",
      [](const std::string& path, int dpi) {
        std::vector<InputPage> pages;
        {
          py::gil_scoped_release unlocked;
          pages = FirstPage(SourceOfFile(path, dpi), path);
        }
        return FirstPageOrientation(pages);
      },
      py::arg("path"), py::arg("dpi"));
  m.def(
      "orientation_bytes",
      [](const py::bytes& data, const std::string& name, int dpi) {
        const std::string_view bytes = data;  // kept alive by the caller's reference
        std::vector<InputPage> pages;
        {
          py::gil_scoped_release unlocked;
          pages = FirstPage(
              SourceOfBytes({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, name,
                            dpi),
              name);
        }
        return FirstPageOrientation(pages);
      },
      py::arg("data"), py::arg("name"), py::arg("dpi"));
  m.def(
      "orientation_array",
      [](const py::array& array, const std::string& model, const std::string& name) {
        return FirstPageOrientation(ArrayPages(array, model, name));
      },
      py::arg("array"), py::arg("model"), py::arg("name"));

  m.attr("MIN_DPI") = kMinDpi;
  m.attr("MAX_DPI") = kMaxDpi;
  m.attr("DEFAULT_DPI") = kDefaultDpi;
  m.attr("AUTO_DPI") = kAutoDpi;
  m.attr("DEFAULT_PDF_TIME") = kDefaultPdfSeconds;
  m.attr("DEFAULT_PDF_MEMORY") = kDefaultPdfMemoryMiB;

  py::class_<CPageReader>(m, "Reader", "The engine with its weights loaded once.")
      .def(py::init([](const std::string& weights, bool skipLarge, const std::string& reading) {
             const Reading r = ReadingNamed(reading).value_or(Reading::kExact);
             py::gil_scoped_release unlocked;
             return std::make_unique<CPageReader>(
                 weights, skipLarge, r);
           }),
           py::arg("weights"), py::arg("skip_large"), py::arg("reading"))
      .def_property_readonly("weights", &CPageReader::WeightsPath)
      .def_property_readonly("skip_large", &CPageReader::SkipLarge)
      .def_property_readonly(
          "reading", [](const CPageReader& r) { return std::string(ReadingName(r.GetReading())); })
      .def(
          "read_file",
          [](const CPageReader& r, const std::string& path, int dpi, bool strict, double pdfTime,
             int pdfMemory) {
            return r.Read(SourceOfFile(path, dpi, {pdfTime, pdfMemory}, !BinarisesItsPages(r.GetReading())),
                          path, strict);
          },
          py::arg("path"), py::arg("dpi"), py::arg("strict"), py::arg("pdf_time"),
          py::arg("pdf_memory"),
          py::call_guard<py::gil_scoped_release>())
      .def(
          "read_bytes",
          [](const CPageReader& r, const py::bytes& data, const std::string& name, int dpi,
             bool strict, double pdfTime, int pdfMemory) {
            // bytes are immutable, and kept alive by the caller's reference.
            char* start = nullptr;
            Py_ssize_t size = 0;
            PyBytes_AsStringAndSize(data.ptr(), &start, &size);
            const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(start),
                                                 static_cast<size_t>(size));
            py::gil_scoped_release unlocked;
            return r.Read(SourceOfBytes(bytes, name, dpi, {pdfTime, pdfMemory},
                                        !BinarisesItsPages(r.GetReading())),
                          name, strict);
          },
          py::arg("data"), py::arg("name"), py::arg("dpi"), py::arg("strict"),
          py::arg("pdf_time"), py::arg("pdf_memory"))
      .def(
          "read_array",
          [](const CPageReader& r, const py::array& array, const std::string& model,
             const std::string& name, bool strict) {
            std::vector<InputPage> pages =
                ArrayPages(array, model, name, !BinarisesItsPages(r.GetReading()));
            py::gil_scoped_release unlocked;
            return r.Read(std::move(pages), strict);
          },
          py::arg("array"), py::arg("model"), py::arg("name"), py::arg("strict"));

  // For the tests: the grey levels an array's pixels give, and those the
  // decoders give for the pages of an image file held in memory.
  m.def(
      "_array_levels",
      [](const py::array& array, const std::string& model) {
        const PixelArray pixels = PixelsOf(array, model);
        return LevelsArray(GreyLevels(pixels), pixels.rows, pixels.cols);
      },
      py::arg("array"), py::arg("model"));
  m.def(
      "_decoded_levels",
      [](const py::bytes& data) {
        const std::string bytes = data;
        DecodeResult decoded = DecodeBytes(
            std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "<bytes>");
        if (decoded.status != DecodeStatus::kOk) throw DecodeFailure("<bytes>", decoded.error);
        py::list pages;
        for (const GreyPage& page : decoded.pages)
          pages.append(LevelsArray(page.grey, page.height, page.width));
        return pages;
      },
      py::arg("data"));
}
