#!/bin/sh
# Installs what is missing, builds tarnik and runs it on the bundled example.
set -eu
. "$(dirname "$0")/common.sh"

"$ROOT/scripts/setup.sh"
build_tree "$ROOT/build-example" -DCMAKE_BUILD_TYPE=Release -DTARNIK_SANITIZE=OFF -DTARNIK_TESTS=OFF -DTARNIK_BENCH=OFF

TARNIK="$ROOT/build-example/tarnik"
OUT="$ROOT/build-example/out"
mkdir -p "$OUT"

"$TARNIK" info
echo
echo "\$ tarnik translate vending.csp --xmlOut ... --addUnicode ... --removeUnicode ..."
cd "$ROOT/examples"
"$TARNIK" translate vending.csp --xmlOut "$OUT/vending.xml" \
  --addUnicode "$OUT/vending.unicode.csp" --removeUnicode "$OUT/vending.ascii.csp"
echo "--- syntax tree, first lines ($OUT/vending.xml)"
xmllint --format "$OUT/vending.xml" | head -n 20
echo "--- with Unicode symbols ($OUT/vending.unicode.csp)"
cat "$OUT/vending.unicode.csp"
echo "--- with ASCII symbols ($OUT/vending.ascii.csp)"
cat "$OUT/vending.ascii.csp"
