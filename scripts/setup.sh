#!/bin/sh
# Installs what building and testing kx Plugin Host needs on Debian 12 (run as root).
set -e
missing=""
# One package a line: build tools, libraries, test tools (doxygen builds the API reference).
packages="
cmake
g++
make
pkg-config
qt6-base-dev
qt6-svg-dev
qt6-tools-dev
libpugixml-dev
libgtest-dev
libgmock-dev
libbenchmark-dev
xvfb
xauth
fonts-dejavu-core
libxml2-utils
doxygen
locales
trayer
dbus-daemon
"
# The fuzzers (fuzz/, -DKX_FUZZ=ON) need clang and its libFuzzer runtime: "setup.sh --fuzz".
if [ "$1" = "--fuzz" ]; then
  packages="$packages clang libclang-rt-14-dev"
fi
for pkg in $packages; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing="$missing $pkg"
done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends $missing
fi
# The XML serializer's locale test writes documents under a German locale (decimal comma).
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
