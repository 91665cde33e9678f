// fixed_rules.cc - the fixed correction rules: size and confidence, then
// context.
#include "engine/exact/fixed_rules.h"

namespace lumiro {
namespace {

constexpr bool IsSmall(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

}  // namespace

// Each rule sees the character the earlier ones left, so the order matters. A 'k' with confidence
// 0.03 in a box 20 high and 14 wide first becomes 'L', then 'f', and kWideLowToF is reported.
char ApplySizeRules(char c, double confidence, int height, int width, Rule* changedBy) {
  Rule last = Rule::kNone;
  const auto apply = [&](bool when, char to, Rule rule) {
    if (!when) return;
    // A rule that matches but finds its character already in place is not recorded.
    if (c != to) last = rule;
    c = to;
  };
  apply(c == 'k' && confidence < 0.04, 'L', Rule::kKToL);
  apply(c == '?' && confidence < 0.02, 'T', Rule::kQuestionToT);
  apply(c == 'N' && confidence < 0.02, 'F', Rule::kNToF);
  apply(confidence < 0.065 && InRange(width, 12, 16), 'f', Rule::kWideLowToF);
  apply(InRange(height, 1, kDotMaxSide) && InRange(width, 1, kDotMaxSide), '.',
        Rule::kFullStopSize);
  apply(InRange(height, 1, kDotMaxSide) && !InRange(width, 1, kDotMaxSide), '-',
        Rule::kHyphenSize);
  apply(InRange(height, kCommaMinHeight, kCommaMaxHeight), ',', Rule::kCommaSize);
  // Cannot fire on a box whose height the rules above decide, as the character is a mark by then.
  apply(c == 'p' && confidence < 0.05, 'U', Rule::kPToU);
  if (changedBy != nullptr) *changedBy = last;
  return c;
}

ContextResult ApplyContextRules(std::string& slots, size_t k, bool prevHasSpace) {
  const char prev = slots[k - 1];
  char cur = slots[k];
  const char next = slots[k + 1];
  // A capital or a zero right after a small letter, with no space between,
  // is taken for the small letter.
  Rule rule = Rule::kNone;
  // `prev` was already rewritten by the call for k - 1, so the correction spreads: "hELLO" without
  // spaces turns into "hello" one letter at a time. Adding 32 maps an ASCII capital to its small
  // letter, 'A' (65) to 'a' (97).
  if (IsCapital(cur) && IsSmall(prev) && !prevHasSpace) {
    cur = static_cast<char>(cur + 32);
    rule = Rule::kSmallAfterSmall;
  }
  if (cur == '0' && IsSmall(prev) && !prevHasSpace) {
    cur = 'o';
    rule = Rule::kSmallAfterSmall;
  }

  ContextResult result{cur, MergeGroup::kNone, rule};
  // These tests see the character after the small-letter rules, and a pair replaces the rule they
  // set. After the last character `next` is zero, which matches no pair.
  if ((cur == 'i' || cur == '1' || cur == 'l' || cur == 'I') && next == '.') {
    result = {'i', MergeGroup::kDotted, Rule::kDotted};
  } else if ((cur == 'J' || cur == 'j') && next == '.') {
    result = {'j', MergeGroup::kDotted, Rule::kDotted};
  } else if (cur == '.' && next == '.') {
    result = {':', MergeGroup::kDoubled, Rule::kDoubled};
  } else if (cur == ',' && next == ',') {
    result = {'"', MergeGroup::kDoubled, Rule::kDoubled};
  } else if (cur == '-' && next == '-') {
    result = {'=', MergeGroup::kDoubled, Rule::kDoubled};
  }
  // Only slot k changes; the second mark of a pair stays in slot k + 1.
  slots[k] = result.written;
  return result;
}

}  // namespace lumiro
