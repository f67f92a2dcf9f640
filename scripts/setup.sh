#!/bin/sh
# Installs the Debian packages tarnik needs to build and test. Safe to run
# again: it asks apt only when something is missing. Works as root or
# through sudo.
set -eu

PACKAGES="build-essential g++ cmake ninja-build pkg-config re2c libgmp-dev
libcli11-dev libutf8proc-dev libgtest-dev libgmock-dev libbenchmark-dev
clang libclang-rt-14-dev libxml2-utils swi-prolog-nox"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing="$missing $p"
  fi
done

if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
  elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    echo "setup: missing packages:$missing; run this script as root or install sudo" >&2
    exit 1
  fi
  echo "setup: installing$missing"
  $SUDO apt-get update -q
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
fi
