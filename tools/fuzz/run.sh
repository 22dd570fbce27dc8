#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each of them for SECONDS (or only TARGET: feed, ini or
# categories). Each target keeps its corpus in the build folder, seeded from tests/fixtures.
# An input that crashes a target, hangs it or exhausts its memory is copied to
# tests/fixtures/hostile/ as fuzz-<target>-<kind>-<hash>, where the hostile-input tests read
# it as a regression row.
#
#     tools/fuzz/run.sh 600            # ten minutes each
#     tools/fuzz/run.sh 200 feed
#
# The build folder is build-fuzz, or TN_FUZZ_BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/../.."

usage() {
  echo "usage: tools/fuzz/run.sh SECONDS [feed|ini|categories]" >&2
  exit 2
}
[ $# -ge 1 ] && [ $# -le 2 ] || usage
seconds=$1
[[ $seconds =~ ^[0-9]+$ ]] || usage
targets=(feed ini categories)
if [ $# -eq 2 ]; then
  case $2 in feed|ini|categories) targets=("$2") ;; *) usage ;; esac
fi

build=${TN_FUZZ_BUILD_DIR:-build-fuzz}
fixtures=tests/fixtures
findings=$fixtures/hostile

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTN_FUZZ=ON -DTN_SANITIZE=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz-}"

# The stored inputs each target starts from.
seeds() {
  case $1 in
    feed) ls "$fixtures"/*.xml "$fixtures"/*.html "$findings"/*.xml "$findings"/*.html ;;
    ini) ls "$fixtures"/*.ini "$findings"/*.ini ;;
    categories) ls "$fixtures"/*categories*.txt "$findings"/categories-*.txt ;;
  esac 2>/dev/null || true
  ls "$findings"/fuzz-"$1"-* 2>/dev/null || true
}

status=0
for target in "${targets[@]}"; do
  corpus=$build/fuzz/corpus/$target
  artifacts=$build/fuzz/artifacts/$target
  log=$build/fuzz/$target.log
  mkdir -p "$corpus" "$artifacts"
  while read -r seed; do
    [ -n "$seed" ] && cp "$seed" "$corpus/seed-$(basename "$seed")"
  done < <(seeds "$target")

  echo "== fuzz-$target for $seconds s (log: $log)"
  set +e
  "$build/tools/fuzz/fuzz-$target" "$corpus" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 >"$log" 2>&1
  code=$?
  set -e

  # The figures of the run: executions, speed, coverage, corpus.
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" || true
  grep -E '^#[0-9]+.*(DONE|cov:)' "$log" | tail -n 1 || true
  echo "corpus: $(find "$corpus" -type f | wc -l) inputs"

  found=0
  for artifact in "$artifacts"/crash-* "$artifacts"/timeout-* "$artifacts"/oom-* \
                  "$artifacts"/leak-*; do
    [ -e "$artifact" ] || continue
    name=$(basename "$artifact")
    cp "$artifact" "$findings/fuzz-$target-$name"
    echo "finding: $findings/fuzz-$target-$name"
    found=1
  done
  if [ $found -ne 0 ] || [ $code -ne 0 ]; then
    echo "fuzz-$target stopped with exit code $code; see $log"
    status=1
  fi
done
exit $status
