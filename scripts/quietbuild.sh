#!/usr/bin/env bash
# Configures and builds quietly: every compile line goes to the log; on failure the log is
# named and its errors (else its last lines) shown.
# Usage: quietbuild.sh BUILD_DIR LOG JOBS [CMAKE_OPTION...]
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
build=$1 log=$2 jobs=$3
shift 3
mkdir -p "$build"
if cmake -S "$top" -B "$build" "$@" > "$log" 2>&1 && cmake --build "$build" -j "$jobs" >> "$log" 2>&1; then
  exit 0
fi
echo "build FAILED, the log is $log; its errors:"
if grep -q -E '(error|Error)[: ]' "$log"; then
  grep -E -A3 '(error|Error)[: ]' "$log" | head -n 40
else
  tail -n 20 "$log"
fi
exit 1
