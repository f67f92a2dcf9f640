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
echo "\$ tarnik translate examples/vending.csp --addUnicode ... --removeUnicode ..."
cd "$ROOT/examples"
"$TARNIK" translate vending.csp --addUnicode "$OUT/vending.unicode.csp" --removeUnicode "$OUT/vending.ascii.csp"
echo "--- with Unicode symbols ($OUT/vending.unicode.csp)"
cat "$OUT/vending.unicode.csp"
echo "--- with ASCII symbols ($OUT/vending.ascii.csp)"
cat "$OUT/vending.ascii.csp"
