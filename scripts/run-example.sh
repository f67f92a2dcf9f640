#!/bin/sh
# Installs what is missing, builds tarnik and runs it on the bundled example:
# the fact file (and SWI-Prolog loading it), the renamed and printed text,
# the syntax tree and the source with and without Unicode symbols. Every
# file it writes is under build-example/.
set -eu
. "$(dirname "$0")/common.sh"

"$ROOT/scripts/setup.sh"
build_tree "$ROOT/build-example" -DCMAKE_BUILD_TYPE=Release -DTARNIK_SANITIZE=OFF -DTARNIK_TESTS=OFF -DTARNIK_BENCH=OFF

TARNIK="$ROOT/build-example/tarnik"
OUT="$ROOT/build-example/out"
mkdir -p "$OUT"

"$TARNIK" info
cd "$ROOT/examples"

echo
echo "\$ tarnik translate vending.csp --prologOut $OUT/vending.pl"
"$TARNIK" translate vending.csp --prologOut "$OUT/vending.pl"
echo "--- the fact file, first lines ($(wc -l <"$OUT/vending.pl") in all)"
head -n 22 "$OUT/vending.pl" | cut -c 1-160
echo "--- loaded in SWI-Prolog"
# The facts of one kind are not all together in the file, which SWI-Prolog
# would warn about; the count is that of the clauses the file defines.
swipl -q --on-error=status -t 'halt(1)' -g "
  current_prolog_flag(argv, [File|_]),
  style_check(-discontiguous),
  absolute_file_name(File, F),
  consult(F),
  aggregate_all(sum(N), (source_file(H, F), predicate_property(H, number_of_clauses(N))), Facts),
  parseResult(Status, _, _, _, _),
  format('loaded: ~w facts, parseResult ~w~n', [Facts, Status]),
  halt" -- "$OUT/vending.pl"

echo
echo "\$ tarnik translate vending.csp --rename --prettyOut $OUT/vending.renamed.csp"
"$TARNIK" translate vending.csp --rename --prettyOut "$OUT/vending.renamed.csp"
cat "$OUT/vending.renamed.csp"
echo

echo
echo "\$ tarnik translate vending.csp --xmlOut ... --addUnicode ... --removeUnicode ..."
"$TARNIK" translate vending.csp --xmlOut "$OUT/vending.xml" \
  --addUnicode "$OUT/vending.unicode.csp" --removeUnicode "$OUT/vending.ascii.csp"
echo "--- syntax tree, first lines ($OUT/vending.xml)"
xmllint --format "$OUT/vending.xml" | head -n 20
echo "--- with Unicode symbols ($OUT/vending.unicode.csp)"
cat "$OUT/vending.unicode.csp"
echo "--- with ASCII symbols ($OUT/vending.ascii.csp)"
cat "$OUT/vending.ascii.csp"
