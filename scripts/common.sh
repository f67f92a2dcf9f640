# Shared by the scripts: the repository root and configured builds.
# Usage: . scripts/common.sh; build_tree DIR [cmake options...]
#        configure_tree DIR [cmake options...]; ninja -C DIR targets...

ROOT=$(cd "$(dirname "$0")/.." && pwd)
JOBS=$(nproc 2>/dev/null || echo 2)
export LC_ALL=C.UTF-8

configure_tree() {
  dir=$1
  shift
  if [ -n "${TARNIK_CORPUS_DIR:-}" ]; then
    set -- "$@" "-DTARNIK_CORPUS_DIR=$TARNIK_CORPUS_DIR"
  fi
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
}

build_tree() {
  configure_tree "$@"
  ninja -C "$1" -j "$JOBS"
}
