#!/usr/bin/env bash
# Runs every benchmark binary that was built.
set -eu
bin=$1
for b in "$bin"/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.5
done
