// line_decoding.cc - best-path and lexicon beam-search CTC decoding, and a
// text's alignment to the frames.
#include "engine/lines/line_decoding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "engine/adaptive/lexicon.h"

namespace lumiro {
namespace {

constexpr double kNever = -std::numeric_limits<double>::infinity();

// The decoders index `classes` by output number and assume at least one frame, so a mismatch is
// turned away before any score is read.
bool Usable(const LineScores& scores, const std::vector<std::string>& classes) {
  return scores.outputs == static_cast<int>(classes.size()) && scores.outputs > 0 &&
         scores.frames > 0;
}

// Every frame's log-softmax.
std::vector<double> LogSoftmax(const LineScores& scores) {
  const int k = scores.outputs;
  std::vector<double> out(static_cast<size_t>(scores.frames) * static_cast<size_t>(k));
  for (int t = 0; t < scores.frames; ++t) {
    const float* s = scores.Frame(t);
    // Subtracting the frame's best score keeps every exponential at 1 or below, so large scores
    // cannot overflow. Scores 1000 and 999 give a sum of 1.368 and a norm of 1000.313, hence
    // log-probabilities of -0.313 and -1.313.
    const double best = *std::max_element(s, s + k);
    double sum = 0.0;
    for (int j = 0; j < k; ++j) sum += std::exp(static_cast<double>(s[j]) - best);
    const double norm = best + std::log(sum);
    double* o = out.data() + static_cast<size_t>(t) * static_cast<size_t>(k);
    for (int j = 0; j < k; ++j) o[j] = static_cast<double>(s[j]) - norm;
  }
  return out;
}

// A character's confidence at frame t: its class's probability, and the
// best other class's (never the blank).
void Score(DecodedCharacter& c, const double* logp, int outputs) {
  c.confidence = std::exp(logp[c.cls]);
  c.runnerUp = 0;
  c.runnerUpConfidence = 0.0;
  for (int j = 1; j < outputs; ++j) {
    if (j == c.cls) continue;
    const double p = std::exp(logp[j]);
    // Class 0 stands for no runner-up yet, so the first other class is taken even when its
    // probability is 0.
    if (c.runnerUp == 0 || p > c.runnerUpConfidence) {
      c.runnerUp = j;
      c.runnerUpConfidence = p;
    }
  }
}

// The characters of runs of frames (`cls[t]`, 0 the blank; a run of one
// class is one character unless `starts[t]` begins another), scored at each
// run's best frame.
DecodedLine FromRuns(const std::vector<int>& cls, const std::vector<bool>& starts,
                     const std::vector<double>& logp, int outputs,
                     const std::vector<std::string>& classes) {
  DecodedLine line;
  int last = 0;
  double bestLog = kNever;
  for (size_t t = 0; t < cls.size(); ++t) {
    const int k = cls[t];
    const double* frame = logp.data() + t * static_cast<size_t>(outputs);
    // A blank sets `last` to 0, so the same class after it begins a new character: classes 5, 5,
    // 0, 5 give two characters, on frames 0 to 1 and on frame 3.
    if (k != 0 && k == last && !starts[t]) {
      DecodedCharacter& c = line.characters.back();
      c.lastFrame = static_cast<int>(t);
      // `bestLog` belongs to the current run and is reset when a character begins. On a tie the
      // earlier frame keeps the score.
      if (frame[k] > bestLog) {
        bestLog = frame[k];
        Score(c, frame, outputs);
      }
    } else if (k != 0) {
      DecodedCharacter c;
      c.cls = k;
      c.firstFrame = c.lastFrame = static_cast<int>(t);
      Score(c, frame, outputs);
      bestLog = frame[k];
      line.characters.push_back(c);
      line.text += classes[static_cast<size_t>(k)];
    }
    last = k;
  }
  return line;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether a part of a word (between hyphens) has a core out of the lexicon.
bool PartOutOfLexicon(std::string_view part) {
  // Strings rather than single chars, because the curly quotes take several bytes in UTF-8 and
  // must be removed whole.
  static constexpr std::string_view kOpening[] = {"\"", "'", "(", "[", "{", "\u2018", "\u201C"};
  static constexpr std::string_view kClosing[] = {"\"", "'", ")", "]", "}", "\u2019", "\u201D",
                                                  ".", ",", ";", ":", "!", "?"};
  // Peels one mark per turn, so nested ones go too: ("word"), loses ( and " here, then the comma,
  // ) and " in the next loop, leaving word.
  while (!part.empty()) {
    const auto opening = std::find_if(std::begin(kOpening), std::end(kOpening),
                                      [&](std::string_view o) { return part.starts_with(o); });
    if (opening == std::end(kOpening)) break;
    part.remove_prefix(opening->size());
  }
  while (!part.empty()) {
    const auto closing = std::find_if(std::begin(kClosing), std::end(kClosing),
                                      [&](std::string_view c) { return part.ends_with(c); });
    if (closing == std::end(kClosing)) break;
    part.remove_suffix(closing->size());
  }
  size_t letters = 0;
  for (size_t i = 0; i < part.size(); ++i) {
    if (IsAsciiLetter(part[i])) {
      // An apostrophe between letters is passed over but stays in the part looked up, so "don't"
      // counts four letters and is checked with its apostrophe.
      ++letters;
    } else if (part[i] == '\'' && i > 0 && i + 1 < part.size() && IsAsciiLetter(part[i - 1]) &&
               IsAsciiLetter(part[i + 1])) {
      continue;
    } else {
      // Bytes of accented letters end up here as well, so a word such as "café" is never charged.
      return false;  // a figure or another sign: left alone
    }
  }
  return letters >= 2 && !InLexicon(part);
}

// A prefix of the beam: a node of the tree of the texts tried.
struct Prefix {
  // Parents and children are indexes into the vector of prefixes, which stay valid when it grows.
  // Node 0 is the empty text, with no parent and no label.
  int parent = -1;
  int label = -1;
  double lexicon = 0.0;  // the costs (log) of its finished words
  std::vector<std::pair<int, int>> children;  // (label, prefix)
};

// A prefix's probability at a frame, ending in a blank and in its last
// label, scaled by the frame's common factor.
struct BeamScores {
  double blank = 0.0, label = 0.0;
  double Total() const { return blank + label; }
};

}  // namespace

// One part out of the lexicon is enough to charge the whole word. Without a hyphen left, substr
// takes all of the rest and the loop ends after it; an empty part, as in "a--b", is not charged.
bool OutOfLexicon(const std::string& word) {
  std::string_view rest(word);
  while (true) {
    const size_t hyphen = rest.find('-');
    if (PartOutOfLexicon(rest.substr(0, hyphen))) return true;
    if (hyphen == std::string_view::npos) return false;
    rest.remove_prefix(hyphen + 1);
  }
}

DecodedLine BestPath(const LineScores& scores, const std::vector<std::string>& classes) {
  if (!Usable(scores, classes)) return {};
  const std::vector<double> logp = LogSoftmax(scores);
  std::vector<int> cls(static_cast<size_t>(scores.frames));
  for (int t = 0; t < scores.frames; ++t) {
    const double* f = logp.data() + static_cast<size_t>(t) * static_cast<size_t>(scores.outputs);
    // On equal scores the lower class number wins, so the blank comes before any character.
    cls[static_cast<size_t>(t)] = static_cast<int>(std::max_element(f, f + scores.outputs) - f);
  }
  // No starts are marked, so a doubled letter is read as two only where a blank frame lies
  // between.
  return FromRuns(cls, std::vector<bool>(cls.size(), false), logp, scores.outputs, classes);
}

// A Viterbi search: for each frame and state it keeps the best score of any path ending there and
// the step that led to it, then walks back from the end. The time and the `back` table grow with
// frames times states.
DecodedLine Align(const LineScores& scores, const std::vector<std::string>& classes,
                  const std::vector<int>& labels) {
  if (!Usable(scores, classes)) return {};
  for (int k : labels)
    if (k <= 0 || k >= scores.outputs) return {};
  if (labels.empty()) return {};
  const std::vector<double> logp = LogSoftmax(scores);
  // States: blank, label 0, blank, label 1, ..., blank.
  const int states = 2 * static_cast<int>(labels.size()) + 1;
  const int frames = scores.frames;
  // Even states are blanks and odd state s is label s / 2: for two labels there are five states,
  // and state 3 is the second label.
  const auto label = [&](int s) { return s % 2 == 0 ? 0 : labels[static_cast<size_t>(s / 2)]; };
  std::vector<double> prev(static_cast<size_t>(states), kNever), cur(prev.size());
  std::vector<int8_t> back(static_cast<size_t>(frames) * static_cast<size_t>(states), 0);
  const auto at = [&](int t, int k) {
    return logp[static_cast<size_t>(t) * static_cast<size_t>(scores.outputs) + static_cast<size_t>(k)];
  };
  // A path may begin only in the leading blank or in the first label; every other state is still
  // unreachable at frame 0.
  prev[0] = at(0, 0);
  if (states > 1) prev[1] = at(0, label(1));
  for (int t = 1; t < frames; ++t) {
    for (int s = 0; s < states; ++s) {
      // A state is reached by staying, by coming from the one before, or by jumping over a blank.
      // The comparisons are strict, so a tie prefers the smaller step.
      double best = prev[static_cast<size_t>(s)];
      int8_t from = 0;
      if (s >= 1 && prev[static_cast<size_t>(s - 1)] > best) {
        best = prev[static_cast<size_t>(s - 1)];
        from = 1;
      }
      // The blank may be skipped only between different labels. Two equal labels without it would
      // be one run, so "aa" takes at least three frames.
      if (s >= 2 && s % 2 == 1 && label(s) != label(s - 2) && prev[static_cast<size_t>(s - 2)] > best) {
        best = prev[static_cast<size_t>(s - 2)];
        from = 2;
      }
      cur[static_cast<size_t>(s)] = best == kNever ? kNever : best + at(t, label(s));
      back[static_cast<size_t>(t) * static_cast<size_t>(states) + static_cast<size_t>(s)] = from;
    }
    // `prev` now holds frame t. The old contents of `cur` need no clearing, as the next frame
    // writes every state.
    std::swap(prev, cur);
  }
  // A path may end in the closing blank or in the last label. If neither was reached the labels
  // need more frames than there are, as with "aa" on two frames, and nothing is returned.
  int s = states - 1;
  if (states >= 2 && prev[static_cast<size_t>(states - 2)] > prev[static_cast<size_t>(s)]) s = states - 2;
  if (prev[static_cast<size_t>(s)] == kNever) return {};
  std::vector<int> cls(static_cast<size_t>(frames));
  std::vector<bool> starts(static_cast<size_t>(frames), false);
  for (int t = frames - 1; t >= 0; --t) {
    cls[static_cast<size_t>(t)] = label(s);
    // The stored step says how many states lower the path was one frame earlier; frame 0 has no
    // earlier frame.
    const int from = t > 0 ? back[static_cast<size_t>(t) * static_cast<size_t>(states) + static_cast<size_t>(s)] : 0;
    // A label's first frame: where its state was entered.
    if (s % 2 == 1 && (t == 0 || from != 0)) starts[static_cast<size_t>(t)] = true;
    s -= from;
  }
  return FromRuns(cls, starts, logp, scores.outputs, classes);
}

DecodedLine BeamSearch(const LineScores& scores, const std::vector<std::string>& classes,
                       const BeamOptions& options) {
  if (!Usable(scores, classes)) return {};
  const int outputs = scores.outputs;
  const std::vector<double> logp = LogSoftmax(scores);
  // Stays -1 when no class is a space. No label equals that, so the whole line then counts as one
  // word.
  int space = -1;
  for (int k = 1; k < outputs; ++k)
    if (classes[static_cast<size_t>(k)] == " ") space = k;

  std::vector<Prefix> prefixes(1);  // the empty prefix
  // The cost of the word that ends the prefix (after its last space).
  const auto wordCost = [&](int node) {
    // Labels are collected from the end of the word back to its start, hence the reversed walk
    // when the text is put together. A prefix that is empty or ends in a space has no open word
    // and costs nothing.
    std::vector<int> word;
    for (int n = node; n > 0 && prefixes[static_cast<size_t>(n)].label != space;
         n = prefixes[static_cast<size_t>(n)].parent)
      word.push_back(prefixes[static_cast<size_t>(n)].label);
    if (word.empty()) return 0.0;
    std::string text;
    for (auto it = word.rbegin(); it != word.rend(); ++it) text += classes[static_cast<size_t>(*it)];
    return OutOfLexicon(text) ? options.outOfLexicon : 0.0;
  };
  // Returning the existing child keeps one node per text, so the probabilities of the different
  // paths to that text add up in one place.
  const auto child = [&](int node, int label) {
    for (const auto& [l, c] : prefixes[static_cast<size_t>(node)].children)
      if (l == label) return c;
    const int made = static_cast<int>(prefixes.size());
    Prefix p;
    p.parent = node;
    p.label = label;
    // A word is charged once, when the space that ends it is added, and the prefixes grown from
    // there inherit the sum. An unfinished word costs nothing yet.
    p.lexicon = prefixes[static_cast<size_t>(node)].lexicon + (label == space ? wordCost(node) : 0.0);
    prefixes.push_back(std::move(p));
    // Looked up again by index, since the push_back above may have moved the prefixes.
    prefixes[static_cast<size_t>(node)].children.emplace_back(label, made);
    return made;
  };

  // Probabilities in the linear domain, every frame's scaled so that its
  // likeliest prefix has 1 (the scale is common to all, so the ranking is
  // that of the true probabilities).
  std::vector<std::pair<int, BeamScores>> beams = {{0, BeamScores{1.0, 0.0}}};
  std::vector<std::pair<int, BeamScores>> next;
  std::vector<int> slot, stamp;  // a prefix's place in `next`, and the frame it was set at
  std::vector<int> tried;
  std::vector<double> rank;
  std::vector<size_t> order;
  // At least one prefix is kept whatever the options say; the selection below uses keep - 1 as an
  // index.
  const size_t keep = static_cast<size_t>(std::max(1, options.width));
  for (int t = 0; t < scores.frames; ++t) {
    const double* f = logp.data() + static_cast<size_t>(t) * static_cast<size_t>(outputs);
    // The floor is relative to this frame's best class, blank included: at -5.0 a class needs
    // about 0.0067 of the best one's probability. The blank itself is always followed.
    const double best = *std::max_element(f, f + outputs);
    tried.clear();
    for (int k = 1; k < outputs; ++k)
      if (f[k] >= best + options.classFloor) tried.push_back(k);
    next.clear();
    const auto entry = [&](int node) -> BeamScores& {
      if (static_cast<size_t>(node) >= slot.size()) {
        slot.resize(prefixes.size() + 64, 0);
        stamp.resize(prefixes.size() + 64, -1);
      }
      // A stamp from another frame marks the slot as stale, which spares clearing both vectors at
      // each frame.
      if (stamp[static_cast<size_t>(node)] != t) {
        stamp[static_cast<size_t>(node)] = t;
        slot[static_cast<size_t>(node)] = static_cast<int>(next.size());
        next.emplace_back(node, BeamScores{});
      }
      return next[static_cast<size_t>(slot[static_cast<size_t>(node)])].second;
    };
    const double blank = std::exp(f[0]);
    for (const auto& [node, s] : beams) {
      const double total = s.Total();
      const int last = prefixes[static_cast<size_t>(node)].label;
      {
        // The text stays the same if the frame is a blank or repeats the last label. The reference
        // is confined to this block because a later entry() may grow `next` and move its elements.
        BeamScores& same = entry(node);
        same.blank += total * blank;
        if (last > 0) same.label += s.label * std::exp(f[last]);
      }
      for (int k : tried) {
        // The node must exist before entry() is called, which sizes its tables by the number of
        // prefixes. If "a" has 0.2 ending in a blank and 0.3 in its label, growing it to "aa"
        // draws on 0.2 only, to "ab" on the full 0.5.
        const int grown = child(node, k);
        // A repeated label needs a blank between.
        entry(grown).label += (k == last ? s.blank : total) * std::exp(f[k]);
      }
    }
    // The likeliest prefixes under the lexicon's costs.
    rank.resize(next.size());
    double most = 0.0;
    for (size_t i = 0; i < next.size(); ++i) {
      const double total = next[i].second.Total();
      most = std::max(most, total);
      // The lexicon's costs enter the ranking but not the probabilities carried on, so a word's
      // cost is not multiplied in again at each frame.
      rank[i] = (total > 0.0 ? std::log(total) : -1e300) +
                prefixes[static_cast<size_t>(next[i].first)].lexicon;
    }
    order.resize(next.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (order.size() > keep) {
      // Brings the best `keep` entries to the front without sorting them. Equal ranks go to the
      // prefix made first, which keeps the choice deterministic.
      std::nth_element(order.begin(), order.begin() + static_cast<ptrdiff_t>(keep - 1), order.end(),
                       [&](size_t a, size_t b) {
                         return rank[a] != rank[b] ? rank[a] > rank[b] : next[a].first < next[b].first;
                       });
      order.resize(keep);
    }
    beams.clear();
    // Without rescaling, the products over a long line would shrink towards zero.
    const double scale = most > 0.0 ? 1.0 / most : 1.0;
    for (size_t i : order) {
      BeamScores s = next[i].second;
      s.blank *= scale;
      s.label *= scale;
      beams.emplace_back(next[i].first, s);
    }
  }
  // The line's last word is finished too.
  int chosen = 0;
  double chosenScore = -std::numeric_limits<double>::infinity();
  // Prefixes ending in a space were charged for their last word already, and wordCost gives 0 for
  // them. `beams` is in no particular order, so ties are settled by the lower node.
  for (const auto& [node, s] : beams) {
    const double total = s.Total();
    const double score = (total > 0.0 ? std::log(total) : -1e300) +
                         prefixes[static_cast<size_t>(node)].lexicon + wordCost(node);
    if (score > chosenScore || (score == chosenScore && node < chosen)) {
      chosenScore = score;
      chosen = node;
    }
  }
  std::vector<int> labels;
  for (int n = chosen; n > 0; n = prefixes[static_cast<size_t>(n)].parent)
    labels.push_back(prefixes[static_cast<size_t>(n)].label);
  std::reverse(labels.begin(), labels.end());
  if (labels.empty()) return {};
  // The search sums over alignments and keeps no frames, so the winning text is aligned afresh to
  // get each character's frames and confidence.
  return Align(scores, classes, labels);
}

}  // namespace lumiro
