#!/bin/sh
# How the system's dynamic loader alone scales with the number of modules loaded: no plugin
# framework, no Qt plugin loader, only dlopen + dlsym + one call per module.
#
# Each module is a copy (its own file, so its own load) of one trivial shared object that calls
# Qt, so every load walks the same dependency tree a Qt plugin's load walks. A fresh process loads
# the first 200 copies, another one all of them; the script prints the medians of RUNS runs and
# how many times the whole load of N costs the whole load of 200.
#
#   bench/loader_floor.sh [N]        N defaults to 2000; RUNS (environment) to 5
#
# It needs g++, the C library's headers and Qt 6 Core (as the project's build does).
set -eu

count=${1:-2000}
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/module.cpp" <<'EOF'
extern "C" const char *qVersion() noexcept;
extern "C" __attribute__((visibility("default"))) const char *floor_entry() { return qVersion(); }
EOF
cat > "$work/driver.cpp" <<'EOF'
#include <dlfcn.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

int main(int argc, char **argv)
{
    const std::string folder = argv[1];
    const int count = std::atoi(argv[2]);
    char name[32];
    timespec from{}, to{};
    clock_gettime(CLOCK_MONOTONIC, &from);
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "/FloorModule%04d.so", i);
        void *handle = dlopen((folder + name).c_str(), RTLD_NOW | RTLD_LOCAL);
        auto entry = handle ? reinterpret_cast<const char *(*)()>(dlsym(handle, "floor_entry")) : nullptr;
        if (!entry || !entry()) {
            std::fprintf(stderr, "%s\n", dlerror());
            return 1;
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &to);
    std::printf("%.1f\n", ((to.tv_sec - from.tv_sec) * 1e9 + double(to.tv_nsec - from.tv_nsec)) / 1e3);
    return 0;
}
EOF
folder="$work/bench-generated/floor-modules"
mkdir -p "$folder"
g++ -O2 -shared -fPIC -o "$work/module.so" "$work/module.cpp" -lQt6Core
g++ -O2 -o "$work/driver" "$work/driver.cpp" -ldl
i=0
while [ "$i" -lt "$count" ]; do
    cp "$work/module.so" "$folder/$(printf 'FloorModule%04d.so' "$i")"
    i=$((i + 1))
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
measure() {
    r=0
    while [ "$r" -lt "$runs" ]; do "$work/driver" "$folder" "$1"; r=$((r + 1)); done | median
}
small=$(measure 200)
large=$(measure "$count")
awk -v s="$small" -v l="$large" -v n="$count" 'BEGIN {
    printf "200 modules:  %.0f us in all, %.1f us each\n", s, s / 200
    printf "%d modules: %.0f us in all, %.1f us each\n", n, l, l / n
    printf "whole load of %d / whole load of 200: %.2fx (%.1fx would be linear)\n", n, l / s, n / 200
}'
