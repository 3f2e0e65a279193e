#!/usr/bin/env bash
# Runs each fuzz target for the given number of seconds on a scratch corpus.
set -eu
bin=$1
secs=$2
top=$(cd "$(dirname "$0")/.." && pwd)
for f in "$bin"/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="$top/build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="$top/fuzz/seeds/$name"
  [ -d "$seeds" ] || seeds=""
  echo "== $name for ${secs}s"
  "$f" -max_total_time="$secs" -timeout=5 -rss_limit_mb=2048 "$corpus" $seeds
done
