#!/bin/sh
# Builds everything and runs every test, on all cores: the README's second
# Quick-start command. Arguments go to ctest (`./test.sh -LE long` skips the
# long tests). On Debian and its derivatives it first installs what the tests
# need and the machine lacks (GoogleTest, Ninja): as root directly, otherwise
# through sudo.
set -eu
cd "$(dirname "$0")"

missing=""
if command -v dpkg-query >/dev/null 2>&1; then
  status=$(dpkg-query -W -f='${db:Status-Status}' libgtest-dev 2>/dev/null || true)
  [ "$status" = installed ] || missing=" libgtest-dev"
fi
command -v ninja >/dev/null 2>&1 || missing="$missing ninja-build"

if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    as_root=""
  elif command -v sudo >/dev/null 2>&1; then
    as_root="sudo"
  else
    echo "The tests need:$missing. Install them as root (apt-get install$missing)" \
      "and run $0 again." >&2
    exit 1
  fi
  echo "Installing$missing"
  $as_root apt-get update -qq
  # shellcheck disable=SC2086 # one word per package
  $as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

cmake --preset release
cmake --build --preset release
if [ $# -eq 0 ]; then
  echo "Running every test. The long ones (tests/long_fault_test.cpp) take about" \
    "half a minute, most of it 5 GiB through a pipe; $0 -LE long skips them."
fi
ctest --preset release -j "$(nproc)" "$@"
