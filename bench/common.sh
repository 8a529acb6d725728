# Sourced by the benchmark scripts: one Release build folder for all of them.
#   bench_build TARGET...   configures build/bench (or $BENCH_BUILD) and builds the targets
bench_src=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$bench_src/build/bench}
bench_build() {
    cmake -S "$bench_src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWELL_TESTS=OFF \
        -DTARNWELL_BENCH=ON >/dev/null
    cmake --build "$build" --target "$@" >/dev/null
}
