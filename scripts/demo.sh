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
  echo "== decsum (usage)"
  "$bin/decsum" | tr -d '\r'
  echo "== decsum sample.dec 1 5 summed.dec   (five repeated measurements into one)"
  "$bin/decsum" sample.dec 1 5 summed.dec
  echo "== summed.dec:"
  tr -d '\r' < summed.dec
  echo "== decsum sample.dec 6 7 summed.dec   (appended)"
  "$bin/decsum" sample.dec 6 7 summed.dec
  echo "== identifiers of the two decays in summed.dec:"
  tr -d '\r' < summed.dec | sed -n '4p;27p'
fi
if [ -x "$bin/decayfit" ] && [ -f sample.dec ]; then
  echo "== decayfit --batch sample.dec --window 0,9999 --start 200000,600,0,10,0,3,0"
  "$bin/decayfit" --batch sample.dec --window 0,9999 --start 200000,600,0,10,0,3,0 || true
fi
if [ -x "$bin/decexport" ] && [ -f sample.dec ]; then
  echo "== decexport exp/ (scripted: first file, all decays, default geometry)"
  mkdir -p exp && cp sample.dec exp/
  printf ': <Enter>\n\n\n\n\n\n\n' | FPK_KEYS=- "$bin/decexport" exp/
  echo "== decs1.LEG:"
  tr -d '\r' < decs1.LEG
fi
