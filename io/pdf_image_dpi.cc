// pdf_image_dpi.cc - walking a PDF page's content with qpdf: the graphics
// state's matrix through q, Q and cm, and the size every image is drawn at.
#include "io/pdf_image_dpi.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

namespace lumiro {
namespace {

// Forms drawn inside forms deeper than this are not followed (a loop of
// forms would otherwise never end).
constexpr int kMostFormDepth = 8;
// Content streams longer than this in operators are not walked further.
constexpr long kMostOperators = 2'000'000;

// The largest image a content stream draws: its pixels and the size it is
// drawn at, in points.
struct DrawnImage {
  double area = 0;          // drawn, in square points
  double dpiX = 0, dpiY = 0;
};

class CImageWalker final : public QPDFObjectHandle::ParserCallbacks {
 public:
  CImageWalker(QPDFObjectHandle resources, QPDFMatrix ctm, int depth, DrawnImage& largest,
              long& operators)
      : m_resources(resources), m_ctm(ctm), m_depth(depth), m_largest(largest),
        m_operators(operators) {}

  void handleObject(QPDFObjectHandle object) override {
    if (!object.isOperator()) {
      m_operands.push_back(object);
      return;
    }
    if (++m_operators > kMostOperators) terminateParsing();
    const std::string op = object.getOperatorValue();
    if (op == "q") {
      m_saved.push_back(m_ctm);
    } else if (op == "Q") {
      if (!m_saved.empty()) {
        m_ctm = m_saved.back();
        m_saved.pop_back();
      }
    } else if (op == "cm" && m_operands.size() == 6) {
      double v[6];
      bool numbers = true;
      for (size_t i = 0; i < 6; ++i) numbers = numbers && m_operands[i].getValueAsNumber(v[i]);
      if (numbers) m_ctm.concat(QPDFMatrix(v[0], v[1], v[2], v[3], v[4], v[5]));
    } else if (op == "Do" && m_operands.size() == 1 && m_operands[0].isName()) {
      Draw(m_operands[0].getName());
    }
    m_operands.clear();
  }
  void handleEOF() override {}

 private:
  void Draw(const std::string& name) {
    if (!m_resources.isDictionary()) return;
    QPDFObjectHandle xobjects = m_resources.getKey("/XObject");
    if (!xobjects.isDictionary()) return;
    QPDFObjectHandle x = xobjects.getKey(name);
    if (!x.isStream()) return;
    QPDFObjectHandle dict = x.getDict();
    const std::string subtype = dict.getKey("/Subtype").isName() ? dict.getKey("/Subtype").getName() : "";
    if (subtype == "/Image") {
      long long w = 0, h = 0;
      if (!dict.getKey("/Width").getValueAsInt(w) || !dict.getKey("/Height").getValueAsInt(h) ||
          w <= 0 || h <= 0)
        return;
      // The unit square the image fills, mapped by the matrix.
      const double across = std::hypot(m_ctm.a, m_ctm.b), down = std::hypot(m_ctm.c, m_ctm.d);
      const double area = std::fabs(m_ctm.a * m_ctm.d - m_ctm.b * m_ctm.c);
      if (!(across > 0) || !(down > 0) || !std::isfinite(area)) return;
      if (area > m_largest.area) {
        m_largest.area = area;
        m_largest.dpiX = static_cast<double>(w) * 72.0 / across;
        m_largest.dpiY = static_cast<double>(h) * 72.0 / down;
      }
    } else if (subtype == "/Form" && m_depth < kMostFormDepth) {
      QPDFMatrix ctm = m_ctm;
      QPDFObjectHandle matrix = dict.getKey("/Matrix");
      if (matrix.isMatrix()) {
        QPDFMatrix form(matrix.getArrayAsMatrix());
        form.concat(ctm);  // the form's space, then the page's
        ctm = form;
      }
      QPDFObjectHandle resources = dict.getKey("/Resources");
      CImageWalker inner(resources.isDictionary() ? resources : m_resources, ctm, m_depth + 1,
                        m_largest, m_operators);
      x.parseAsContents(&inner);
    }
  }

  QPDFObjectHandle m_resources;
  QPDFMatrix m_ctm;
  int m_depth;
  DrawnImage& m_largest;
  long& m_operators;
  std::vector<QPDFMatrix> m_saved;
  std::vector<QPDFObjectHandle> m_operands;
};

}  // namespace

namespace {

// Every page's resolution in the document `load` opens into `pdf`.
template <typename Load>
std::vector<double> ImageDpiOf(Load load) {
  std::vector<double> dpi;
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    load(pdf);
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
      double found = 0;
      try {
        const QPDFObjectHandle::Rectangle box = page.getCropBox(false, false).getArrayAsRectangle();
        const double pageArea = std::fabs((box.urx - box.llx) * (box.ury - box.lly));
        DrawnImage largest;
        long operators = 0;
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        CImageWalker walker(resources, QPDFMatrix(), 0, largest, operators);
        page.parseContents(&walker);
        if (pageArea > 0 && largest.area >= 0.5 * pageArea)
          found = std::round(std::max(largest.dpiX, largest.dpiY));
      } catch (const std::exception&) {
        found = 0;  // this page's content cannot be walked: rendered at the chosen resolution
      }
      dpi.push_back(found);
    }
  } catch (const std::exception&) {
    dpi.clear();
  }
  return dpi;
}

}  // namespace

std::vector<double> PdfPageImageDpi(const uint8_t* bytes, size_t size) {
  return ImageDpiOf([&](QPDF& pdf) {
    pdf.processMemoryFile("input", reinterpret_cast<const char*>(bytes), size);
  });
}

std::vector<double> PdfPageImageDpiOfFile(const std::string& path) {
  return ImageDpiOf([&](QPDF& pdf) { pdf.processFile(path.c_str()); });
}

}  // namespace lumiro
