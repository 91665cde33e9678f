# a4_texts.sh - sourced by the batch benchmarks: a4_texts DIR writes five
# texts of 44 lines (about 3600 glyphs each at 12 points, an A4 page) from
# the evaluation and training texts, DIR/text1.txt .. DIR/text5.txt.
a4_texts() {
  cat data/texts/eval/*.txt data/texts/train/*.txt | tr '\n' ' ' | fold -s -w 95 > "$1/all.txt"
  for k in 1 2 3 4 5; do
    sed -n "$(( (k - 1) * 20 + 1 )),$(( (k - 1) * 20 + 44 ))p" "$1/all.txt" > "$1/text$k.txt"
  done
}
