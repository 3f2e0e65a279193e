#!/usr/bin/env bash
# The batch modes and --help of every program load no window, sound, font or picture library:
# those come with the graphics plugin, loaded at the first window, tone, glyph or picture.
# Usage: startup_libs.sh BIN_DIR WORK_DIR
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "$1" && pwd)
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
cp "$top/examples/sample.dec" .
bad=0
# The libraries a command initialises, as the dynamic loader reports them.
loaded() {
  rm -f ld.log.*
  LD_DEBUG=libs LD_DEBUG_OUTPUT="$PWD/ld.log" "$@" > /dev/null 2>&1
  sed -n 's/.*calling init: //p' ld.log.*
}
check() {
  local libs
  libs=$(loaded "$@" | grep -E 'SDL|freetype|png|asound|pulse|X11|xcb|wayland|cairo|flashkin-graph|flashkin-figure' | tr '\n' ' ')
  if [ -n "$libs" ]; then
    echo "$*: loads $libs"
    bad=1
  fi
}
for p in decayfit multifit acquire decsum decexport; do check "$bin/$p" --help; done
check "$bin/decayfit" --batch sample.dec
check "$bin/multifit" --batch sample.dec --window 0,2000,0,2000
# The check itself: the menu program that draws a plot does load them, and the plot is saved.
printf ': <Enter>\n\nsample.dec\n\nn\n: <Enter>\n: <Enter>\n\n\n: <PgDn>\n: <Enter>\n\n: <Esc>\n' > menu.keys
if ! FPK_GRAPHICS=png FPK_SOUND=off FPK_KEYS=menu.keys FPK_CLOCK=fake loaded "$bin/decayfit" | grep -q 'flashkin-graph'; then
  echo "the menu program's plot did not load the graphics plugin"
  bad=1
fi
[ -s plots/plot0002.png ] || { echo "no plot saved"; bad=1; }
# The rate plot of multifit draws through the figure plugin.
if ! loaded "$bin/multifit" --batch sample.dec --window 0,2000,0,2000 --plot rates | grep -q 'flashkin-figure'; then
  echo "multifit --plot did not load the figure plugin"
  bad=1
fi
ls rates/*.svg > /dev/null 2>&1 || { echo "no rate plot saved"; bad=1; }
[ "$bad" = 0 ] && echo "no graphics library at start"
