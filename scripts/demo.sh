#!/usr/bin/env bash
# The main job of the suite as it stands, run on the files in examples/.
set -eu
bin=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$top"/examples/*.dec "$work"/ 2>/dev/null || true
cd "$work"

if [ -x "$bin/decsum" ] && [ -f sample.dec ]; then
  echo "== decsum sample.dec 1 5 summed.dec"
  "$bin/decsum" sample.dec 1 5 summed.dec
  echo "== summed.dec:"
  cat summed.dec | tr -d '\r'
fi
if [ -x "$bin/decayfit" ] && [ -f sample.dec ]; then
  echo "== decayfit --batch sample.dec"
  "$bin/decayfit" --batch sample.dec || true
fi
if [ -x "$bin/decexport" ] && [ -f sample.dec ]; then
  echo "== decexport exp/ (scripted: first file, all decays, default geometry)"
  mkdir -p exp && cp sample.dec exp/
  printf ': <Enter>\n\n\n\n\n\n\n' | FPK_KEYS=- "$bin/decexport" exp/
  echo "== decs1.LEG:"
  tr -d '\r' < decs1.LEG
fi
