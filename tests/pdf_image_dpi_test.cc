// pdf_image_dpi_test.cc - the resolution of a PDF page's scanned image, and
// PDF pages rendered at it: a page too large refused alone, with the
// resolution that fits.
#include "io/pdf_image_dpi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/decode.h"
#include "tests/test_util.h"

namespace lumiro {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pdf(const std::vector<std::string>& objects) { return test::PdfOf(objects); }

std::string Stream(const std::string& dict, const std::string& body) {
  return "<< " + dict + " /Length " + std::to_string(body.size()) + " >>\nstream\n" + body +
         "\nendstream";
}

// A W x H grey image (one pixel's data: its size is what is read here).
std::string Image(int w, int h) {
  return Stream("/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
                    std::to_string(h) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                std::string(1, '\xff'));
}

// One page of `box` whose content is `content`, with the image 2550 x 3300
// as /Im0 and `extra` objects after it (object 5 on).
Bytes OnePage(const std::string& box, const std::string& content,
              const std::vector<std::string>& extra = {}, const std::string& xobjects = "") {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [" + box + "] /Contents 4 0 R /Resources << "
      "/XObject << /Im0 5 0 R " + xobjects + ">> >> >>",
      Stream("", content), Image(2550, 3300)};
  objects.insert(objects.end(), extra.begin(), extra.end());
  return Pdf(objects);
}

struct DpiCase {
  const char* name;
  Bytes pdf;
  std::vector<double> dpi;
};

class PageImageDpi : public testing::TestWithParam<DpiCase> {};

TEST_P(PageImageDpi, IsTheDrawnImagesResolution) {
  EXPECT_EQ(PdfPageImageDpi(GetParam().pdf.data(), GetParam().pdf.size()), GetParam().dpi);
}

const std::string kLetter = "0 0 612 792";

INSTANTIATE_TEST_SUITE_P(
    Pages, PageImageDpi,
    testing::Values(
        DpiCase{"letter_at_300", OnePage(kLetter, "q 612 0 0 792 0 0 cm /Im0 Do Q"), {300}},
        // The same pixels on a page 26.6 inches wide: a 96-dpi scan.
        DpiCase{"letter_tagged_96", OnePage("0 0 1912.5 2475", "q 1912.5 0 0 2475 0 0 cm /Im0 Do Q"), {96}},
        // Turned a quarter: the image's width runs down the page.
        DpiCase{"turned", OnePage("0 0 792 612", "q 0 612 -792 0 792 0 cm /Im0 Do Q"), {300}},
        // The matrix of a q ... Q pair is undone after it.
        DpiCase{"restored_matrix", OnePage(kLetter, "q 0.5 0 0 0.5 0 0 cm Q q 612 0 0 792 0 0 cm /Im0 Do Q"), {300}},
        // Drawn through a form XObject whose matrix halves it: a quarter of
        // the page, too little to be the page's scan.
        DpiCase{"small_in_a_form",
                OnePage(kLetter, "/Fm0 Do", {Stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                                                    "/Matrix [0.5 0 0 0.5 0 0] /Resources << /XObject << /Im0 5 0 R >> >>",
                                                    "612 0 0 792 0 0 cm /Im0 Do")},
                        "/Fm0 6 0 R "),
                {0}},
        DpiCase{"whole_in_a_form",
                OnePage(kLetter, "/Fm0 Do", {Stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                                                    "/Matrix [2 0 0 2 0 0] /Resources << /XObject << /Im0 5 0 R >> >>",
                                                    "306 0 0 396 0 0 cm /Im0 Do")},
                        "/Fm0 6 0 R "),
                {300}},
        DpiCase{"no_image", OnePage(kLetter, "0 g 72 72 m 144 72 l S"), {0}},
        DpiCase{"image_never_drawn", OnePage(kLetter, "BT ET"), {0}},
        DpiCase{"not_a_pdf", Bytes{'h', 'e', 'l', 'l', 'o'}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The PDF pages decoded: a page too large at the chosen resolution is handed
// over as a failed page saying which resolution would fit, the pages around
// it decoded; that resolution fits and the next one up does not.
TEST(PdfPages, APageTooLargeIsRefusedAloneWithTheResolutionThatFits) {
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2160 2880] >>",  // 30 x 40 inches
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 72] >>"};
  const Bytes pdf = Pdf(objects);
  DecodeOptions options;
  options.dpi = 300;
  DecodeResult result = DecodeBytes(pdf, "input", options);
  ASSERT_EQ(result.status, DecodeStatus::kOk) << result.error;
  ASSERT_EQ(result.pages.size(), 3u);
  EXPECT_EQ(result.pages[0].width, 300);
  EXPECT_TRUE(result.pages[0].failure.empty());
  EXPECT_EQ(result.pages[2].width, 600);
  EXPECT_EQ(result.pages[1].name, "input[2]");
  EXPECT_TRUE(result.pages[1].grey.empty());
  const std::string& why = result.pages[1].failure;
  EXPECT_NE(why.find("rendered at 300 dpi, a page too large: 9000 x 12000 pixels"), std::string::npos) << why;
  const size_t at = why.find("--dpi ");
  ASSERT_NE(at, std::string::npos) << why;
  const int fits = std::stoi(why.substr(at + 6));
  for (const int dpi : {fits, fits + 1}) {
    options.dpi = dpi;
    result = DecodeBytes(pdf, "input", options);
    ASSERT_EQ(result.pages.size(), 3u);
    EXPECT_EQ(result.pages[1].failure.empty(), dpi == fits) << dpi << ": " << result.pages[1].failure;
  }
  // A page too large at any resolution says so.
  const Bytes absurd = Pdf({objects[0], "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1000000 1000000] >>"});
  result = DecodeBytes(absurd, "input", {});
  ASSERT_EQ(result.pages.size(), 1u);
  EXPECT_NE(result.pages[0].failure.find("too large at any resolution"), std::string::npos)
      << result.pages[0].failure;
}

// Without a chosen resolution a scanned page is rendered at its image's and
// any other page at 300 dpi.
TEST(PdfPages, AutomaticResolutionIsTheScansElseThreeHundred) {
  const Bytes scan96 = OnePage("0 0 1912.5 2475", "q 1912.5 0 0 2475 0 0 cm /Im0 Do Q");
  DecodeResult result = DecodeBytes(scan96, "input", {});
  ASSERT_EQ(result.status, DecodeStatus::kOk) << result.error;
  ASSERT_EQ(result.pages.size(), 1u);
  EXPECT_EQ(result.pages[0].width, 2550);
  EXPECT_EQ(result.pages[0].height, 3300);
  const Bytes drawing = OnePage("0 0 72 144", "0 g 10 10 m 20 10 l S");
  result = DecodeBytes(drawing, "input", {});
  ASSERT_EQ(result.pages.size(), 1u);
  EXPECT_EQ(result.pages[0].width, 300);
  EXPECT_EQ(result.pages[0].height, 600);
}

}  // namespace
}  // namespace lumiro
