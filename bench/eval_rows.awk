# eval_rows.awk - the group and pooled rows of `lumiro-dev eval` output as
# tab-separated GROUP ENGINE GLYPH CHAR WORD SECONDS (rates as printed,
# "all" for the pooled row, "-" where eval gives no time).  Reads the
# layout without peers (one row a group) and with --compare (one row an
# engine, the group named on Lumiro's row).
BEGIN { OFS = "\t" }
/^group / { section = "group"; peers = ($2 == "engine"); next }
/^pooled / { section = "pooled"; next }
/^worst pages/ { section = "" }
/^all pages/ && $3 == "lumiro" { group = "all"; print "all", "lumiro", $5, $6, $7, $9; next }
/^all pages/ { print "all", "lumiro", $4, $5, $6, "-"; section = ""; next }
section == "group" && peers && NF >= 7 && $2 == "lumiro" { group = $1; print group, "lumiro", $4, $5, $6, "-"; next }
section == "group" && peers && ($1 == "ocrad" || $1 == "tesseract") { print group, $1, $3, $4, $5, "-"; next }
section == "group" && !peers && NF >= 6 { print $1, "lumiro", $3, $4, $5, "-"; next }
section == "pooled" && ($1 == "ocrad" || $1 == "tesseract") { print "all", $1, $3, $4, $5, $7; next }
