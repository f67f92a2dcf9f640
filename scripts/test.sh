#!/bin/sh
# Installs what is missing, then builds and runs every test twice: in a
# normal build and under AddressSanitizer and UndefinedBehaviorSanitizer.
# When fuzz targets exist, each runs briefly on its seeds (clang).
set -eu
. "$(dirname "$0")/common.sh"

"$ROOT/scripts/setup.sh"

echo "== normal build"
build_tree "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNIK_SANITIZE=OFF -DTARNIK_TESTS=ON -DTARNIK_BENCH=ON
ctest --test-dir "$ROOT/build" -j "$JOBS" --output-on-failure

echo "== ASan+UBSan build"
build_tree "$ROOT/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNIK_SANITIZE=ON -DTARNIK_TESTS=ON -DTARNIK_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$ROOT/build-sanitize" -j "$JOBS" --output-on-failure

if [ -f "$ROOT/fuzz/CMakeLists.txt" ]; then
  echo "== fuzz smoke run"
  configure_tree "$ROOT/build-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARNIK_FUZZ=ON -DTARNIK_TESTS=OFF -DTARNIK_BENCH=OFF
  targets=$(for src in "$ROOT"/fuzz/*_fuzz.cpp; do basename "$src" .cpp; done)
  # shellcheck disable=SC2086
  ninja -C "$ROOT/build-fuzz" -j "$JOBS" $targets
  # fuzz/<stage>_fuzz.cpp builds <stage>_fuzz; it starts from the seeds in
  # fuzz/seeds/<stage>/ when present, else from the repository's own CSPM
  # files, and uses fuzz/<stage>.dict when present.
  found=0
  for src in "$ROOT"/fuzz/*_fuzz.cpp; do
    name=$(basename "$src" .cpp)
    stage=${name%_fuzz}
    target="$ROOT/build-fuzz/fuzz/$name"
    [ -x "$target" ] || continue
    found=1
    work=$(mktemp -d)
    if [ -d "$ROOT/fuzz/seeds/$stage" ]; then
      cp -R "$ROOT/fuzz/seeds/$stage/." "$work/"
    else
      find "$ROOT/examples" "$ROOT/tests/fixtures" -name '*.csp' -size -64k \
        -exec sh -c 'for f; do cp "$f" "$0/$(printf %s "$f" | cksum | cut -d" " -f1).csp"; done' "$work" {} +
    fi
    dict=""
    if [ -f "$ROOT/fuzz/$stage.dict" ]; then dict="-dict=$ROOT/fuzz/$stage.dict"; fi
    # fuzz/<stage>.runs, when present, holds the number of runs of a slower
    # target (one that keeps the whole smoke run short).
    runs=50000
    if [ -f "$ROOT/fuzz/$stage.runs" ]; then runs=$(cat "$ROOT/fuzz/$stage.runs"); fi
    echo "-- $name"
    log="$ROOT/build-fuzz/$name.log"
    # A crashing input is kept as build-fuzz/<name>-crash-*.
    # shellcheck disable=SC2086
    if ! "$target" -runs="${TARNIK_FUZZ_RUNS:-$runs}" -max_len=4096 \
        -artifact_prefix="$ROOT/build-fuzz/$name-" $dict "$work" >"$log" 2>&1; then
      cat "$log"
      rm -rf "$work"
      echo "fuzz target $name failed" >&2
      exit 1
    fi
    tail -n 1 "$log"
    rm -rf "$work"
  done
  if [ "$found" -eq 0 ]; then
    echo "no fuzz target was built under build-fuzz/fuzz" >&2
    exit 1
  fi
fi
echo "== all tests passed"
