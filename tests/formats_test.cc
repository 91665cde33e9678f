// Tests of the document formats beside TSV: the blocks and paragraphs the
// writers nest lines in, hOCR's blocks, resolution and text angle, ALTO 4.4
// documents validated against the schema (xmllint) and read back, and
// searchable PDFs checked by qpdf and read back by poppler (pdftotext,
// pdfimages): their words, their pictures (a JPEG as it was, a bilevel page
// as CCITT G4, grey as Flate, none for a text layer), failed pages kept as
// empty pages.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "io/bmp_import.h"
#include "engine/recognizer.h"
#include "io/decode.h"
#include "output/alto_writer.h"
#include "output/hocr_writer.h"
#include "output/page_blocks.h"
#include "output/pdf_writer.h"
#include "output/tsv_writer.h"
#include "tests/test_util.h"

namespace lumiro {
namespace {

const std::string kData = LUMIRO_SOURCE_DATA_DIR;
const std::string kSchema = std::string(LUMIRO_TEST_DATA_DIR) + "/alto-4-4.xsd";

ComponentBox Box(int left, int top, int right, int bottom) { return {top, bottom, left, right}; }

// A page `width` x `height` pixels, `number` in its document, at `dpi` (0: unknown).
PageInfo Info(const std::string& name, int width, int height, int number = 1, int dpi = 0) {
  PageInfo info;
  info.name = name;
  info.width = width;
  info.height = height;
  info.pageNumber = number;
  info.dpi = dpi;
  return info;
}

// A page of words: each string of `lines` a line, words split by spaces,
// glyph k of a line in columns 10k .. 10k + 7, line l in rows 20 l .. 20 l + 9.
PageResult PageOfLines(const std::vector<std::string>& lines) {
  PageResult page;
  for (size_t l = 0; l < lines.size(); ++l) {
    const std::string& text = lines[l];
    for (size_t k = 0; k < text.size(); ++k) {
      if (text[k] == ' ') {
        page.characters.back().text += ' ';
        continue;
      }
      CharacterResult c;
      c.text = std::string(1, text[k]);
      if (k + 1 == text.size()) c.text += '\n';
      const int x = static_cast<int>(k) * 10, y = static_cast<int>(l) * 20;
      c.box = Box(x, y, x + 7, y + 9);
      c.line = static_cast<int>(l);
      c.winnerValue = 0.9;
      c.runnerUpValue = 0.1;
      page.characters.push_back(c);
    }
  }
  page.lineCount = static_cast<int>(lines.size());
  return page;
}

struct Outcome {
  int status = -1;
  std::string out;
};

// `command` through the shell, its standard output (and error, with
// `withErrors`).
Outcome RunCommand(const std::string& command, bool withErrors = true) {
  Outcome run;
  std::FILE* pipe = ::popen((command + (withErrors ? " 2>&1" : "")).c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  run.status = ::pclose(pipe);
  return run;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::vector<std::string> Sorted(std::vector<std::string> words) {
  std::sort(words.begin(), words.end());
  return words;
}

// The example page as the engine reads it, with its grey levels.
struct ExamplePage {
  PageResult result;
  PageInfo info;
  std::vector<uint8_t> grey;  // info.width x info.height
};

const ExamplePage& Example() {
  static const ExamplePage page = [] {
    ExamplePage p;
    ImportedPage imported;
    std::string error;
    EXPECT_EQ(LoadPage(kData + "/example.bmp", imported, error), 0) << error;
    p.info = Info("example.bmp", 2000, 1445, 1, 300);
    for (int y = 0; y < p.info.height; ++y)
      p.grey.insert(p.grey.end(), imported.grey.begin() + y * imported.width,
                    imported.grey.begin() + y * imported.width + p.info.width);
    BinarisePage(imported);
    CRecognizer reader;
    EXPECT_EQ(reader.LoadWeightsFor(Reading::kAdaptive, kData + "/adaptive.nn", &error, nullptr),
              0)
        << error;
    ReadOptions options;
    options.reading = Reading::kAdaptive;
    p.result = reader.Read(
        PageView::Of(std::span<const uint8_t>(imported.grey), imported.height, imported.width),
        imported.threshold, nullptr, options);
    EXPECT_TRUE(p.result.Ok()) << p.result.reason;
    return p;
  }();
  return page;
}

// ---- blocks and paragraphs ------------------------------------------------

// "block: paragraph lines | paragraph lines; block: ..." of PageBlocks.
std::string DescribeBlocks(const std::vector<Block>& blocks) {
  std::string out;
  for (const Block& b : blocks) {
    if (!out.empty()) out += "; ";
    std::string paragraphs;
    for (const Paragraph& p : b.paragraphs) {
      if (!paragraphs.empty()) paragraphs += " | ";
      for (const Line& line : p.lines) paragraphs += std::to_string(line.pageLine);
    }
    out += paragraphs;
  }
  return out;
}

TEST(PageBlocksTest, LinesGoToTheParagraphsThePageResultNames) {
  const PageResult lines = PageOfLines({"a", "b", "c", "d", "e"});
  const struct {
    const char* name;
    std::vector<TextBlockLines> blocks;
    std::string expected;
  } cases[] = {
      {"no blocks: one of all lines", {}, "01234"},
      {"two blocks, the first of two paragraphs",
       {{{{0, 1}, {2, 2}}}, {{{3, 4}}}}, "01 | 2; 34"},
      {"lines no paragraph holds come last, in a block of their own",
       {{{{1, 2}}}}, "12; 034"},
      {"empty paragraphs and blocks are left out", {{{{7, 9}}}, {{{0, 4}, {5, 6}}}}, "01234"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageResult page = lines;
    page.blocks = c.blocks;
    EXPECT_EQ(DescribeBlocks(PageBlocks(page, Info("", 100, 100, 1))), c.expected);
  }
  const std::vector<Block> two = [&] {
    PageResult page = lines;
    page.blocks = {{{{0, 1}}}, {{{2, 4}}}};
    return PageBlocks(page, Info("", 100, 100, 1));
  }();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].box, Box(0, 40, 7, 89));
  PageResult failed = lines;
  failed.status = ReadStatus::kSeparationFailed;
  EXPECT_TRUE(PageBlocks(failed, Info("", 100, 100, 1)).empty());
}

// ---- hOCR ---------------------------------------------------------------------

std::string CheckHocr(const test::TempDir& dir, const std::string& hocr) {
  const std::string path = dir.File("page.hocr");
  test::WriteFile(path, hocr);
  const Outcome run = RunCommand(std::string(LUMIRO_PYTHON) + " " + LUMIRO_HOCR_CHECK + " " + path);
  return run.status == 0 ? run.out : "FAILED: " + run.out;
}

TEST(BlocksTest, HocrAndTsvNestLinesInTheResultsBlocksHocrSaysResolutionAndAngle) {
  test::TempDir dir;
  PageResult page = PageOfLines({"ab cd", "ef", "gh"});
  page.blocks = {{{{0, 0}}}, {{{1, 1}, {2, 2}}}};
  page.textAngle = 180;
  const std::string hocr = WriteHocr({{page, Info("p.png", 60, 70, 1, 300)}});
  EXPECT_EQ(CheckHocr(dir, hocr),
            "1 1 0 0 18 10 80 ab\n1 1 30 0 48 10 80 cd\n1 2 0 20 18 30 80 ef\n"
            "1 3 0 40 18 50 80 gh\n");
  EXPECT_NE(hocr.find("bbox 0 0 60 70; ppageno 0; scan_res 300 300\""), std::string::npos);
  const auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = hocr.find(what); at != std::string::npos; at = hocr.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("class=\"ocr_carea\""), 2u);
  EXPECT_EQ(count("class=\"ocr_par\" "), 3u);
  EXPECT_EQ(count("lang=\"eng\""), 3u);
  EXPECT_EQ(count("; textangle 180\""), 3u);
  // TSV: a row for each block and paragraph, lines counted in their paragraph.
  std::vector<std::string> rows;
  std::istringstream tsv(WriteTsv(page, Info("p.png", 60, 70, 1)));
  for (std::string row; std::getline(tsv, row);)
    if (row[0] != '1' && row[0] != '5') rows.push_back(row.substr(0, row.find('\t', 10)));
  EXPECT_EQ(rows, (std::vector<std::string>{"2\t1\t1\t0\t0\t0", "3\t1\t1\t1\t0\t0",
                                            "4\t1\t1\t1\t1\t0", "2\t1\t2\t0\t0\t0",
                                            "3\t1\t2\t1\t0\t0", "4\t1\t2\t1\t1\t0",
                                            "3\t1\t2\t2\t0\t0", "4\t1\t2\t2\t1\t0"}));
  // Upright, resolution unknown: neither property.
  const std::string plain = WriteHocr({{PageOfLines({"ab"}), Info("p.png", 60, 70, 1)}});
  EXPECT_EQ(plain.find("scan_res"), std::string::npos);
  EXPECT_EQ(plain.find("textangle"), std::string::npos);
  EXPECT_EQ(CheckHocr(dir, plain).rfind("FAILED", 0), std::string::npos);
}

// ---- ALTO ---------------------------------------------------------------------

// xmllint's verdict on `alto` against the ALTO 4.4 schema: "" when valid.
std::string Invalidity(const test::TempDir& dir, const std::string& alto) {
  const std::string path = dir.File("page.xml");
  test::WriteFile(path, alto);
  const Outcome run = RunCommand("xmllint --noout --schema " + kSchema + " " + path);
  return run.status == 0 ? "" : run.out;
}

// The words an ALTO reader takes from the document: each String's CONTENT,
// a HypPart1 joined with its HYP.
std::vector<std::string> AltoWords(const std::string& alto) {
  std::vector<std::string> words;
  const std::regex element(R"re(<(String|HYP) [^>]*? CONTENT="([^"]*)")re");
  for (auto it = std::sregex_iterator(alto.begin(), alto.end(), element);
       it != std::sregex_iterator(); ++it) {
    std::string content = (*it)[2].str();
    for (const auto& [entity, text] : std::map<std::string, std::string>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}})
      for (size_t at; (at = content.find(entity)) != std::string::npos;)
        content.replace(at, entity.size(), text);
    if ((*it)[1] == "HYP" && !words.empty())
      words.back() += content;
    else
      words.push_back(content);
  }
  return words;
}

TEST(AltoWriterTest, ValidAgainstTheSchemaWithTheTextsWords) {
  test::TempDir dir;
  PageResult markup = PageOfLines({"a& <b>", "exam-", "ple \"c'"});
  markup.textAngle = 90;
  PageResult failed;
  failed.status = ReadStatus::kCharacterFailed;
  const std::vector<std::pair<PageResult, PageInfo>> pages = {
      {markup, Info("scan.tif[1]", 80, 70, 1)},
      {failed, Info("scan.tif[2]", 80, 70, 2)},
      {PageOfLines({"x-", "y"}), Info("scan.tif[3]", 80, 70, 3)}};
  const std::string alto = WriteAlto(pages);
  EXPECT_EQ(Invalidity(dir, alto), "");
  // A hyphen ending a line splits the word across the lines; a word that is
  // its hyphen and one letter is split the same way.
  EXPECT_EQ(AltoWords(alto),
            (std::vector<std::string>{"a&", "<b>", "exam-", "ple", "\"c'", "x-", "y"}));
  EXPECT_NE(alto.find("CONTENT=\"exam\" WC=\"0.80\" SUBS_TYPE=\"HypPart1\" "
                      "SUBS_CONTENT=\"example\"/>\n       <HYP HPOS=\"40\" VPOS=\"20\" "
                      "WIDTH=\"8\" HEIGHT=\"10\" CONTENT=\"-\"/>"),
            std::string::npos)
      << alto;
  EXPECT_NE(alto.find("CONTENT=\"ple\" WC=\"0.80\" SUBS_TYPE=\"HypPart2\" "
                      "SUBS_CONTENT=\"example\"/>"),
            std::string::npos);
  EXPECT_NE(alto.find("<fileName>scan.tif</fileName>"), std::string::npos);
  EXPECT_NE(alto.find("ROTATION=\"90\""), std::string::npos);
  // Words split by an SP covering the gap; the failed page is empty.
  EXPECT_NE(alto.find("CONTENT=\"a&amp;\" WC=\"0.80\"/>\n       <SP WIDTH=\"12\" HPOS=\"18\""),
            std::string::npos);
  EXPECT_NE(alto.find("<Page ID=\"page_2\" PHYSICAL_IMG_NR=\"2\" WIDTH=\"80\" HEIGHT=\"70\">\n"
                      "   <PrintSpace HPOS=\"0\" VPOS=\"0\" WIDTH=\"80\" HEIGHT=\"70\">\n"
                      "   </PrintSpace>"),
            std::string::npos);
  // Pages of different inputs name no source.
  EXPECT_EQ(AltoSourceName({Info("a.png", 0, 0), Info("b.png", 0, 0)}), "");
  // A trailing hyphen with no line after it stays in its word.
  EXPECT_EQ(AltoWords(WriteAlto({{PageOfLines({"end-"}), Info("", 80, 70, 1)}})),
            std::vector<std::string>{"end-"});
}

TEST(AltoWriterTest, TheExamplePagesWordsAreTheTextsWords) {
  test::TempDir dir;
  const ExamplePage& page = Example();
  const std::string alto = WriteAlto({{page.result, page.info}});
  EXPECT_EQ(Invalidity(dir, alto), "");
  const std::vector<std::string> textWords = Words(page.result.Text());
  ASSERT_GT(textWords.size(), 100u);
  EXPECT_EQ(AltoWords(alto), textWords);
}

// ---- PDF ----------------------------------------------------------------------

struct Pdf {
  std::string path;
  std::string error;
};

// Writes the pages to a PDF in `dir`.
Pdf MakePdf(const test::TempDir& dir, const std::string& name,
            const std::vector<std::tuple<const PageResult*, PageInfo, PdfImage>>& pages) {
  Pdf pdf{dir.File(name), {}};
  CPdfDocument document;
  for (const auto& [result, info, image] : pages)
    if (!document.AddPage(*result, info, image, pdf.error)) return pdf;
  std::string bytes;
  if (document.Finish(bytes, pdf.error)) test::WriteFile(pdf.path, bytes);
  return pdf;
}

void ExpectQpdfPasses(const std::string& path) {
  const Outcome run = RunCommand("qpdf --check " + path);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("No syntax or stream encoding errors"), std::string::npos) << run.out;
}

std::string PdfText(const std::string& path, int page) {
  return RunCommand("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                        path + " -",
                    false)
      .out;
}

// pdfimages -list's rows: "page encoding width height x-ppi".
std::vector<std::string> PdfImages(const std::string& path) {
  std::vector<std::string> rows;
  std::istringstream lines(RunCommand("pdfimages -list " + path, false).out);
  std::string line;
  for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {}
  while (std::getline(lines, line)) {
    const std::vector<std::string> f = Words(line);
    if (f.size() >= 14) rows.push_back(f[0] + ' ' + f[8] + ' ' + f[3] + ' ' + f[4] + ' ' + f[12]);
  }
  return rows;
}

TEST(PdfWriterTest, TheExamplePagesWordsOverItsPicture) {
  test::TempDir dir;
  const ExamplePage& page = Example();
  PageResult failed;
  failed.status = ReadStatus::kCharacterFailed;
  std::vector<uint8_t> bilevel = page.grey;
  for (uint8_t& v : bilevel) v = v < 128 ? 0 : 255;
  const PageInfo second = Info("b.png", 2000, 1445, 2, 0);  // resolution unknown: 300
  const PageInfo third = Info("c.png", 2000, 1445, 3, 150);
  const Pdf pdf = MakePdf(dir, "doc.pdf",
                          {{&page.result, page.info, PdfImage{{}, page.grey}},
                           {&failed, second, PdfImage{{}, page.grey}},
                           {&page.result, third, PdfImage{{}, bilevel}}});
  ASSERT_EQ(pdf.error, "");
  ExpectQpdfPasses(pdf.path);
  const std::vector<std::string> textWords = Words(page.result.Text());
  EXPECT_EQ(Words(PdfText(pdf.path, 1)), textWords);
  EXPECT_EQ(Words(PdfText(pdf.path, 2)), std::vector<std::string>{});  // the failed page's place
  EXPECT_EQ(Words(PdfText(pdf.path, 3)), textWords);
  // Each page its picture at its resolution: grey as Flate, bilevel as G4.
  EXPECT_EQ(PdfImages(pdf.path),
            (std::vector<std::string>{"1 image 2000 1445 300", "2 image 2000 1445 300",
                                      "3 ccitt 2000 1445 150"}));
  const Outcome info = RunCommand("pdfinfo -f 1 -l 3 " + pdf.path, false);
  EXPECT_NE(info.out.find("Page    1 size:  480 x 346.8 pts"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Page    3 size:  960 x 693.6 pts"), std::string::npos) << info.out;
  // Without loss: the pictures come back level for level.
  const Outcome extract = RunCommand("pdfimages -png " + pdf.path + " " + dir.File("img"));
  ASSERT_EQ(extract.status, 0) << extract.out;
  const std::vector<std::pair<std::string, const std::vector<uint8_t>*>> expected = {
      {"img-000.png", &page.grey}, {"img-002.png", &bilevel}};
  for (const auto& [file, levels] : expected) {
    const DecodeResult back = DecodeFile(dir.File(file));
    ASSERT_EQ(back.status, DecodeStatus::kOk) << back.error;
    EXPECT_TRUE(back.pages.at(0).grey == *levels) << file;
  }
}

TEST(PdfWriterTest, JpegAsItIsTextLayerAloneAndTurnedText) {
  test::TempDir dir;
  const PageResult words = PageOfLines({"ab cd", "ef"});
  const PageInfo info = Info("p.jpg", 64, 48, 1, 72);
  // A JPEG of the page, made by Leptonica.
  PIX* pix = pixCreate(64, 48, 8);
  pixSetAllArbitrary(pix, 200);
  l_uint8* data = nullptr;
  size_t size = 0;
  ASSERT_EQ(pixWriteMemJpeg(&data, &size, pix, 90, 0), 0);
  const std::vector<uint8_t> jpeg(data, data + size);
  lept_free(data);
  pixDestroy(&pix);
  PageResult turned = words;
  turned.textAngle = 180;
  const std::vector<uint8_t> notJpeg(100, 7);
  const std::vector<uint8_t> grey(64 * 48, 200);
  const Pdf pdf = MakePdf(dir, "doc.pdf",
                          {{&words, info, PdfImage{jpeg, grey}},
                           {&words, info, PdfImage{}},
                           {&turned, info, PdfImage{}},
                           {&words, info, PdfImage{notJpeg, grey}}});
  ASSERT_EQ(pdf.error, "");
  ExpectQpdfPasses(pdf.path);
  EXPECT_EQ(PdfImages(pdf.path),
            (std::vector<std::string>{"1 jpeg 64 48 72", "4 image 64 48 72"}));
  const Outcome extract = RunCommand("pdfimages -f 1 -l 1 -j " + pdf.path + " " + dir.File("j"));
  ASSERT_EQ(extract.status, 0) << extract.out;
  const std::string back = test::ReadFile(dir.File("j-000.jpg"));
  EXPECT_TRUE(std::vector<uint8_t>(back.begin(), back.end()) == jpeg);
  for (int p : {1, 2, 4}) EXPECT_EQ(Words(PdfText(pdf.path, p)), Words("ab cd ef")) << p;
  EXPECT_EQ(Sorted(Words(PdfText(pdf.path, 3))), Words("ab cd ef"));
  // One font, under the name OCRmyPDF's grafting looks for.
  const Outcome fonts = RunCommand("pdffonts " + pdf.path, false);
  EXPECT_EQ(std::count(fonts.out.begin(), fonts.out.end(), '\n'), 3) << fonts.out;
  const Outcome qdf = RunCommand("qpdf --qdf --object-streams=disable " + pdf.path + " -", false);
  EXPECT_NE(qdf.out.find("/F1 "), std::string::npos);

  // Refused: levels that are not the page's, a page of no pixels.
  CPdfDocument document;
  std::string error;
  EXPECT_FALSE(document.AddPage(words, info, PdfImage{{}, notJpeg, {}}, error));
  EXPECT_NE(error.find("64 x 48"), std::string::npos) << error;
  CPdfDocument empty;
  EXPECT_FALSE(empty.AddPage(words, Info("", 0, 10, 1), PdfImage{}, error));
}

}  // namespace
}  // namespace lumiro
