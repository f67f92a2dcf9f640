# Shared by the scripts: the repository root and a configured build.
# Usage: . scripts/common.sh; build_tree DIR [cmake options...]

ROOT=$(cd "$(dirname "$0")/.." && pwd)
JOBS=$(nproc 2>/dev/null || echo 2)
export LC_ALL=C.UTF-8

build_tree() {
  dir=$1
  shift
  corpus=""
  if [ -n "${TARNIK_CORPUS_DIR:-}" ]; then
    corpus="-DTARNIK_CORPUS_DIR=$TARNIK_CORPUS_DIR"
  fi
  # shellcheck disable=SC2086
  cmake -S "$ROOT" -B "$dir" -G Ninja $corpus "$@" >/dev/null
  ninja -C "$dir" -j "$JOBS"
}
