// Tests of the training tools: error-rate arithmetic, the labelling of
// rendered lines' components and the determinism of sample generation.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/training/error_rates.h"
#include "tools/training/page_renderer.h"
#include "tools/training/sample_set.h"
#include "tools/training/training_corpus.h"

namespace lumiro::training {
namespace {

// --- error rates ---------------------------------------------------------

struct DistanceCase {
  const char* a;
  const char* b;
  size_t distance;
};

// Two neighbours in the wrong order have no cheaper rule of their own: "ab" to "ba" costs 2. The
// empty strings pin the border, where the distance is the length of the other text, 3 for ""
// against "abc".
TEST(EditDistanceTest, CountsInsertionsDeletionsAndSubstitutions) {
  const DistanceCase cases[] = {
      {"kitten", "sitting", 3}, {"", "abc", 3},  {"abc", "", 3}, {"abc", "abc", 0},
      {"flaw", "lawn", 2},      {"ab", "ba", 2}, {"i.", "i", 1}, {"", "", 0},
  };
  for (const DistanceCase& c : cases) {
    EXPECT_EQ(EditDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    // Swapping the arguments turns insertions into deletions, so the equal result shows that both
    // weigh the same.
    EXPECT_EQ(EditDistance(c.b, c.a), c.distance) << "symmetric: " << c.a << " / " << c.b;
  }
  // With vectors the unit is a whole string. "bc" becomes "b" and "c" is inserted, 2 edits,
  // although the joined letters are the same.
  EXPECT_EQ(EditDistance(std::vector<std::string>{"a", "bc", "d"},
                         std::vector<std::string>{"a", "b", "c", "d"}),
            2u);
}

TEST(ErrorRatesTest, GlyphRateIgnoresWhiteSpaceOnly) {
  // The recognised text splits a word and joins two lines: no glyph error,
  // one character error, two word errors.
  const std::string truth = "The cat sat.\n\nOn the mat.\n";
  const std::string read = "The c at sat.\nOn the   mat. \n\n\n";
  const TextErrors e = CompareTexts(truth, read);
  EXPECT_EQ(e.glyphs.errors, 0u);
  EXPECT_EQ(e.glyphs.length, 19u);
  EXPECT_EQ(e.characters.errors, 1u);
  // The length is that of the truth after its spacing is normalised: 12 + 1 + 11 = 24 characters.
  // The raw truth, with its blank line and final line end, would give 26.
  EXPECT_EQ(e.characters.length, std::string("The cat sat.\nOn the mat.").size());
  EXPECT_EQ(e.words.errors, 2u);
  EXPECT_EQ(e.words.length, 6u);
  EXPECT_DOUBLE_EQ(e.words.Rate(), 2.0 / 6.0);
}

TEST(ErrorRatesTest, GlyphErrorsCountSubstitutionsAndExtraDots) {
  // "?" read as "?." and "l" as "1": two glyph errors over 8 glyphs.
  const TextErrors e = CompareTexts("Is it ill?", "Is it i1l?.");
  // The dot has no partner in the truth and counts as an insertion. The divisor is the length of
  // the truth, so the added dot does not enlarge it: 2 / 8.
  EXPECT_EQ(e.glyphs.errors, 2u);
  EXPECT_EQ(e.glyphs.length, 8u);
  EXPECT_DOUBLE_EQ(e.glyphs.Rate(), 0.25);
}

TEST(ErrorRatesTest, NormalisedSpacingCollapsesRunsAndDropsBlankLines) {
  EXPECT_EQ(NormaliseSpacing("  a   b \t c  \n\n \n d\n"), "a b c\nd");
  EXPECT_EQ(NormaliseSpacing(""), "");
  EXPECT_EQ(NormaliseSpacing("\n\n"), "");
  EXPECT_EQ(SplitWords(" one  two\nthree "), (std::vector<std::string>{"one", "two", "three"}));
}

TEST(ErrorRatesTest, RatesAddUpOverPagesBeforeDividing) {
  TextErrors total = CompareTexts("abcd", "abxd");  // 1 of 4
  // Errors and lengths are summed separately, so longer pages weigh more: (1 + 0) / (4 + 2) is
  // 1/6, where the mean of the two page rates would be 1/8.
  total += CompareTexts("ab", "ab");                // 0 of 2
  EXPECT_EQ(total.glyphs.errors, 1u);
  EXPECT_EQ(total.glyphs.length, 6u);
  EXPECT_DOUBLE_EQ(total.glyphs.Rate(), 1.0 / 6.0);
  // A length of 0 must not end in a division by zero. No errors rate 0, and errors over length 0
  // rate as their own count, here 2, so text read where there is none still shows.
  EXPECT_DOUBLE_EQ(ErrorCount{}.Rate(), 0.0);
  EXPECT_DOUBLE_EQ((ErrorCount{2, 0}).Rate(), 2.0);
}

TEST(ErrorRatesTest, GlyphEditsListTheAlignment) {
  // One substitution, one deletion and one insertion; no other alignment
  // is as cheap.
  const std::vector<GlyphEdit> edits = GlyphEdits("hello world", "hallo wrld!");
  // Edits come in reading order, and a zero marks the missing partner: recognised is 0 for a
  // deletion, truth is 0 for an insertion. The size is asserted first because the indexing below
  // would otherwise run past the end.
  ASSERT_EQ(edits.size(), 3u);
  EXPECT_EQ(edits[0].truth, 'e');
  EXPECT_EQ(edits[0].recognised, 'a');
  EXPECT_EQ(edits[1].truth, 'o');
  EXPECT_EQ(edits[1].recognised, 0);
  EXPECT_EQ(edits[2].truth, 0);
  EXPECT_EQ(edits[2].recognised, '!');
  // Characters, not bytes: "é" read as "ü" is one substitution, "¶" lost
  // one deletion.
  const std::vector<GlyphEdit> wide = GlyphEdits("\u00B6 4 caf\u00E9", "4 caf\u00FC");
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_EQ(wide[0].truth, U'\u00B6');
  EXPECT_EQ(wide[0].recognised, 0u);
  EXPECT_EQ(wide[1].truth, U'\u00E9');
  EXPECT_EQ(wide[1].recognised, U'\u00FC');
}

TEST(ErrorRatesTest, ScoringNormalisesTypographicFormsOnly) {
  struct Case {
    const char* text;
    const char* scored;
  };
  // Two backquotes or two apostrophes become one double quote, while a lone apostrophe stays. The
  // five ligatures grow to 12 letters, so a text can get longer before it is compared.
  const Case cases[] = {
      {"\u2018it\u2019s\u201A \u201Bx", "'it's' 'x"},
      {"\u201Cquoted\u201D \u201Elow\u201F", "\"quoted\" \"low\""},
      {"``TeX'' quotes", "\"TeX\" quotes"},
      {"it's", "it's"},
      {"a\u2012b\u2013c\u2014d\u2212e", "a-b-c-d-e"},
      {"\uFB00\uFB01\uFB02\uFB03\uFB04", "fffiflffiffl"},
      {"a\u00A0b", "a b"},
      // Kept: other letters, and bytes that are no UTF-8 (an overlong
      // no-break space, a lone continuation byte, a sequence cut short).
      {"caf\u00E9 \u00D7", "caf\u00E9 \u00D7"},
      {"\xC0\xA0 \x80 \xE2\x80", "\xC0\xA0 \x80 \xE2\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormaliseForScoring(c.text), c.scored) << c.text;
}

TEST(ErrorRatesTest, RatesCountCharactersOfTheNormalisedTexts) {
  // Another engine's typography is no error; a misread accented letter is
  // one error over one character, not over its two bytes.
  const TextErrors same = CompareTexts("\"The \ufb01nal 1990-91 team's\"",
                                       "\u201CThe final 1990\u201391 team\u2019s\u201D");
  EXPECT_EQ(same.glyphs.errors, 0u);
  EXPECT_EQ(same.characters.errors, 0u);
  EXPECT_EQ(same.words.errors, 0u);
  const TextErrors e = CompareTexts("caf\u00E9 cr\u00E8me", "cafe cr\u00E8me");
  EXPECT_EQ(e.glyphs.errors, 1u);
  EXPECT_EQ(e.glyphs.length, 9u);
  EXPECT_EQ(e.characters.length, 10u);
  // A byte that is no UTF-8 keeps its own value here, FF becoming U+00FF, whereas DecodeUtf8 gives
  // U+FFFD for a bad byte. The two functions are not interchangeable.
  EXPECT_EQ(CodePoints("\u00E9\u20AC\xFF"), (std::u32string{U'\u00E9', U'\u20AC', U'\xFF'}));
}

// --- training classes ----------------------------------------------------

struct ClassCase {
  char ch;
  PieceKind kind;
  int height;
  int expected;  // a character, or -1
};

TEST(TrainingClassTest, RuleHeightsNeverTrainAndPiecesTrainTheirClasses) {
  // An 'a' of height 6 or 13 trains nothing, while 7 and 20 train it. The dot of an i and a full
  // stop share the class ':', a comma and the comma of a semicolon share ';'. Height decides there
  // too: a comma trains at 15 but not at 10.
  const LabelPolicy policy;
  const ClassCase cases[] = {
      {'a', PieceKind::kWhole, 20, 'a'}, {'a', PieceKind::kWhole, 7, 'a'},
      {'a', PieceKind::kWhole, 6, -1},   {'a', PieceKind::kWhole, 13, -1},
      {'W', PieceKind::kMajor, 14, 'W'}, {'i', PieceKind::kStem, 22, 'i'},
      {'j', PieceKind::kStem, 31, 'j'},  {'!', PieceKind::kStem, 33, -1},
      {'?', PieceKind::kHook, 26, '?'},  {'i', PieceKind::kDot, 7, ':'},
      {'.', PieceKind::kWhole, 7, ':'},  {'.', PieceKind::kWhole, 5, -1},
      {',', PieceKind::kWhole, 15, ';'}, {',', PieceKind::kWhole, 10, -1},
      {';', PieceKind::kComma, 14, ';'}, {'(', PieceKind::kWhole, 40, -1},
      {'m', PieceKind::kMerged, 20, -1}, {'s', PieceKind::kFragment, 15, -1},
      {'x', PieceKind::kNoise, 20, -1},
  };
  for (const ClassCase& c : cases) {
    // Classes are numbered from '0', so 'a' is 97 - 48 = 49 and ':' is 10. The -1 has to be kept
    // apart, or the subtraction would turn it into -49.
    const int expected = c.expected < 0 ? -1 : c.expected - '0';
    EXPECT_EQ(TrainingClass(c.ch, c.kind, c.height, policy), expected)
        << c.ch << " " << PieceKindName(c.kind) << " " << c.height;
  }
  LabelPolicy lPolicy;
  // The stem of an i takes its class from iStem instead of from the character: with 'l' it trains
  // 108 - 48 = 60.
  lPolicy.iStem = 'l';
  EXPECT_EQ(TrainingClass('i', PieceKind::kStem, 22, lPolicy), 'l' - '0');
}

// --- UTF-8 ----------------------------------------------------------------

struct Utf8Case {
  const char* what;
  std::string bytes;
  std::u32string codePoints;
};

TEST(Utf8Test, DecodesValidTextAndGivesOneReplacementPerBadByte) {
  const Utf8Case cases[] = {
      {"ASCII with controls", "a\tb\x7f", U"a\tb\x7f"},
      {"two, three and four bytes", "\xc3\xa9\xe2\x80\x94\xf0\x9f\x98\x80", U"é—\U0001F600"},
      {"stray continuation byte", "a\x80z", U"a\uFFFDz"},
      {"Latin-1 byte", "caf\xe9!", U"caf\uFFFD!"},
      {"truncated at the end", "a\xe2\x80", U"a\uFFFD\uFFFD"},
      {"cut short by ASCII", "\xc3z", U"\uFFFDz"},
      {"overlong slash", "\xc0\xaf", U"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xe0\x80\xaf", U"\uFFFD\uFFFD\uFFFD"},
      {"surrogate", "\xed\xa0\x80", U"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  // After a bad byte, decoding resumes at the very next one. ED A0 80 therefore gives three
  // replacements, and the z after a lone C3 survives. A decoder that replaced a bad sequence as a
  // whole would give other counts.
  for (const Utf8Case& c : cases) {
    EXPECT_EQ(DecodeUtf8(c.bytes), c.codePoints) << c.what;
  }
  // Every character pages draw survives the round trip.
  const std::u32string drawn = std::u32string(kExtraCharacters) + U"!~ ";
  EXPECT_EQ(DecodeUtf8(EncodeUtf8(drawn)), drawn);
  EXPECT_EQ(kExtraCharacters.size(), 24u);
}

// --- the adaptive corpus ----------------------------------------------------

TEST(CurlQuotesTest, QuotesOpenAfterSpaceOrBracketAndCloseElsewhere) {
  // The character before a quote decides. The apostrophe in "don't" follows a letter and closes,
  // as does the one in "boats'", which ends no quotation; a quote at the start of the text opens.
  const std::pair<const char*, const char*> cases[] = {
      {"\"Yes,\" she said.", "“Yes,” she said."},
      {"don't stop; it's 'fine'", "don’t stop; it’s ‘fine’"},
      {"(\"a\") ['b'] {\"c\"}", "(“a”) [‘b’] {“c”}"},
      {"the boats' masts", "the boats’ masts"},
      {"no quotes at all", "no quotes at all"},
  };
  for (const auto& [straight, curly] : cases) EXPECT_EQ(CurlQuotes(straight), curly) << straight;
}

const char* kProse =
    "The keeper said \"Come in\" and we didn't wait for the rain to stop.\n"
    "It's late, said Ann; the lamp's out and the harbour is quiet tonight.\n\n"
    "Boats rest at the quay while the tide turns over the sand and the shingle.\n";

TEST(AdaptiveCorpusTest, EveryDrawnCharacterOccursOftenAndNothingElse) {
  const CorpusOptions options;
  const std::vector<std::string> corpus = BuildAdaptiveCorpus({kProse}, options);
  std::map<char32_t, int> counts;
  for (const std::string& line : corpus) {
    for (const char32_t c : DecodeUtf8(line)) {
      ++counts[c];
      EXPECT_TRUE(c == U' ' || IsDrawnCharacter(c))
          << "U+" << std::hex << unsigned(c) << " in " << line;
    }
  }
  std::u32string classes;
  for (char32_t c = U'!'; c <= U'~'; ++c) classes += c;
  classes += kExtraCharacters;
  ASSERT_EQ(classes.size(), 118u);
  for (const char32_t c : classes) {
    // Indexing the map adds a missing character with count 0, so one that never occurs fails here
    // just like a rare one.
    EXPECT_GE(counts[c], 100) << EncodeUtf8(std::u32string(1, c));
  }
}

TEST(AdaptiveCorpusTest, KeepsTheCorpusLinesAndCurlsAboutHalfOfTheQuotedProse) {
  CorpusOptions options;
  const std::vector<std::string> plain = BuildCorpus({kProse}, options);
  const std::vector<std::string> corpus = BuildAdaptiveCorpus({kProse}, options);
  ASSERT_GT(corpus.size(), plain.size());
  int curled = 0, straight = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    if (corpus[i] == plain[i]) {
      // A line without quotes is the same before and after curling and proves nothing, so an
      // unchanged line counts only if it holds a quote. The test asks for at least one line of
      // each sort, not for an exact half.
      straight += plain[i].find_first_of("'\"") != std::string::npos;
    } else {
      EXPECT_EQ(corpus[i], CurlQuotes(plain[i])) << i;
      ++curled;
    }
  }
  EXPECT_GT(curled, 0);
  EXPECT_GT(straight, 0);

  // A pure function of the texts and the seed.
  EXPECT_EQ(BuildAdaptiveCorpus({kProse}, options), corpus);
  options.seed += 1;
  EXPECT_NE(BuildAdaptiveCorpus({kProse}, options), corpus);
  EXPECT_TRUE(BuildAdaptiveCorpus({}, options).empty());
}

// --- labelling of rendered lines -------------------------------------------

const char* kFont = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

class LabelPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed assertion in SetUp keeps the test body from running, so the tests can use
    // m_face without checking it.
    if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "Liberation Serif is not installed";
    std::string error;
    ASSERT_TRUE(m_face.Open(kFont, error)) << error;
  }

  // Renders one line at 12 pt with the given degradation and labels it.
  LabelledPage Label(const std::string& line, const Degradation& d = {}, int tracking = 2) {
    PageLayout layout;
    layout.width = 1200;
    layout.margin = 40;
    layout.tracking = tracking;
    RenderedPage page;
    std::string error;
    // EXPECT and not ASSERT, because the fatal assertions return without a value and cannot stand
    // in a function that returns one. After a failure the possibly incomplete page still goes back
    // to the test.
    EXPECT_TRUE(RenderLines({line}, m_face, layout, d, 5, page, error)) << error;
    CPageImage image;
    LabelledPage labelled;
    EXPECT_TRUE(LabelPage(page, LabelPolicy{}, image, labelled, error)) << error;
    return labelled;
  }

  // Joins character and kind of the components in their order, so one string comparison covers
  // number, order and labels. A component whose ch is '\0' adds a zero byte to the string.
  static std::string Kinds(const LabelledPage& p) {
    std::string s;
    for (const LabelledComponent& c : p.components) {
      if (!s.empty()) s += ' ';
      s += c.ch;
      s += ':';
      s += PieceKindName(c.kind);
    }
    return s;
  }

  CTypeface m_face;
};

TEST_F(LabelPageTest, StemsOfIAndJComeBeforeTheirDots) {
  // The stem's foot serif reaches further left than the dot, so the stem
  // is numbered first and the rules can merge "stem ." into "i".
  const LabelledPage p = Label("Lid mini jig");
  // L and d reach up to the dots, which keeps dots and stems in one line; the next test shows the
  // order without such letters.
  EXPECT_EQ(Kinds(p),
            "L:whole i:stem i:dot d:whole m:whole i:stem i:dot n:whole i:stem i:dot j:stem "
            "j:dot i:stem i:dot g:whole");
  ASSERT_EQ(p.components.size(), 15u);
  // Stems train i and j; the dots are left to the size rules at 12 pt.
  EXPECT_EQ(p.components[0].trainClass, 'L' - '0');
  EXPECT_EQ(p.components[1].trainClass, 'i' - '0');
  EXPECT_EQ(p.components[2].trainClass, -1);
  // The class table above lets the dot of an i train at 7 rows, so the -1 depends on this dot
  // staying smaller.
  EXPECT_LE(p.components[2].height, 6);
  EXPECT_EQ(p.components[10].trainClass, 'j' - '0');
}

TEST_F(LabelPageTest, DotsAboveALineWithoutAscendersFormALineOfTheirOwn) {
  // Separation ends a line once its band holds no unassigned ink: when the
  // dots are the line's topmost ink they come first, away from their stems.
  const LabelledPage p = Label("mini");
  EXPECT_EQ(Kinds(p), "i:dot i:dot m:whole i:stem n:whole i:stem");
}

TEST_F(LabelPageTest, QuestionMarkAndSemicolonSplitIntoTheirPieces) {
  const LabelledPage p = Label("Why? a;b");
  // The semicolon's comma reaches further left than its dot.
  EXPECT_EQ(Kinds(p), "W:whole h:whole y:whole ?:hook ?:dot a:whole ;:comma ;:dot b:whole");
  ASSERT_EQ(p.components.size(), 9u);
  EXPECT_EQ(p.components[3].trainClass, '?' - '0');
  EXPECT_EQ(p.components[4].trainClass, -1);  // a dot of 1-6 rows: the size rules
  EXPECT_EQ(p.components[6].trainClass, -1);  // a comma of 8-13 rows: the size rules
}

TEST_F(LabelPageTest, TouchingGlyphsAreMergedAndTrainNothing) {
  Degradation heavy;
  heavy.embolden = 4.0;  // strokes four pixels wider: neighbours touch
  // Tracking 0 instead of the usual 2 narrows the gaps further. The three letters then form one
  // component, and no single character could be its class.
  const LabelledPage p = Label("mnm", heavy, 0);
  ASSERT_EQ(p.components.size(), 1u);
  EXPECT_EQ(p.components[0].kind, PieceKind::kMerged);
  EXPECT_EQ(p.components[0].trainClass, -1);
}

TEST_F(LabelPageTest, CharactersBeyondAsciiTrainNoClass) {
  const LabelledPage p = Label("a éü “b”");
  int beyond = 0;
  for (const LabelledComponent& c : p.components) {
    if (c.ch == '\0') {
      ++beyond;
      EXPECT_EQ(c.trainClass, -1) << PieceKindName(c.kind);
    } else {
      EXPECT_EQ(c.trainClass, c.ch - '0') << c.ch;
    }
  }
  // é two pieces, ü three, each quote two.
  EXPECT_EQ(beyond, 9) << Kinds(p);
}

TEST_F(LabelPageTest, BlackAndWhitePagesImportWithThresholdOne) {
  Degradation bw;
  bw.blackAndWhite = true;
  const LabelledPage p = Label("Lumiro", bw);
  EXPECT_EQ(p.threshold, 1);
  // Dot and stem of the i still come apart, giving seven components for six letters.
  EXPECT_EQ(Kinds(p), "L:whole u:whole m:whole i:stem i:dot r:whole o:whole");
}

TEST(GenerateSamplesTest, SamplesAreTheSameForAnyThreadCount) {
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "Liberation Serif is not installed";
  SampleOptions o;
  o.fontPaths = {kFont};
  o.sizes = {9.0, 12.0, 16.0};
  o.pages = 4;
  o.linesPerPage = 2;
  o.pageWidth = 800;
  const std::vector<std::string> lines = {"Quick brown foxes jump 1.5 metres.", "Is it? Yes: 2024",
                                          "WAVY MAZE xyz"};
  std::vector<Sample> one, two;
  SampleStats s1, s2;
  std::string error;
  // The number of threads is the one option that differs between the runs. Samples are compared by
  // index, so their order has to match as well as their content, whichever thread finishes first.
  o.threads = 1;
  ASSERT_TRUE(GenerateSamples(lines, o, one, s1, error)) << error;
  o.threads = 2;
  ASSERT_TRUE(GenerateSamples(lines, o, two, s2, error)) << error;
  // More than 20 samples, so two empty or nearly empty results cannot pass as equal.
  ASSERT_GT(one.size(), 20u);
  ASSERT_EQ(one.size(), two.size());
  for (size_t i = 0; i < one.size(); ++i) {
    EXPECT_EQ(one[i].cls, two[i].cls) << i;
    EXPECT_EQ(one[i].features, two[i].features) << i;
  }
  EXPECT_EQ(s1.components, s2.components);
}

}  // namespace
}  // namespace lumiro::training
