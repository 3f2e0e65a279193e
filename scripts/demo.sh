#!/usr/bin/env bash
# The main job of the suite on the files in examples/: one line per step saying what runs and
# what came out; every output stays in OUT_DIR.
# Usage: demo.sh BUILD_DIR OUT_DIR [JOBS | --no-build]
#   Builds BUILD_DIR (Release) quietly first, its log in BUILD_DIR/demo-build.log, unless
#   --no-build is given (then the programs of BUILD_DIR/bin are used as they are).
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
build=$1
out=$2
jobs=${3:-$(nproc)}

step() { printf '%-10s %s\n' "$1" "$2"; }
fail() { step "$1" "FAILED: $2"; exit 1; }

if [ "$jobs" != "--no-build" ]; then
  mkdir -p "$build"
  log="$build/demo-build.log"
  step build "building the programs (Release) in $build/, quietly: about a minute the first time on an idle 15-core machine, up to 12 when it is busy; seconds when up to date"
  "$top"/scripts/quietbuild.sh "$build" "$log" "$jobs" -DCMAKE_BUILD_TYPE=Release || exit 1
  step build "Release build in $build/ (log: $log): ok"
fi
bin=$(cd "$build/bin" && pwd)
shown_bin="$build/bin" shown_out=$out  # as the caller named them

# The demo's own folder, made anew each time; the examples are copied into it.
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
cp "$top"/examples/*.dec "$out"/
cd "$out"
export FPK_GRAPHICS=png FPK_SOUND=off FPK_CLOCK=fake

# Decays of a decay file, counted by the batch fit (one line per decay).
decays() { "$bin/decayfit" --batch "$1" 2>/dev/null | wc -l | tr -d ' '; }

"$bin/decsum" sample.dec 1 5 summed.dec > decsum.log 2>&1 || fail decsum "see $out/decsum.log"
"$bin/decsum" sample.dec 6 7 summed.dec >> decsum.log 2>&1 || fail decsum "see $out/decsum.log"
step decsum "sample.dec MR 1-5 and MR 6-7 added up -> summed.dec ($(decays summed.dec) decays)"

"$bin/decayfit" --batch sample.dec > fits.txt 2> fits.err
rc=$?
step decayfit "--batch sample.dec (defaults) -> fits.txt: $(wc -l < fits.txt | tr -d ' ') result lines, exit code $rc"
[ $rc = 0 ] || fail decayfit "see $out/fits.err"
step "" "first: $(head -n 1 fits.txt)"

"$bin/decayfit" --batch summed.dec > fits-summed.txt 2>> fits.err
step decayfit "--batch summed.dec -> fits-summed.txt: $(head -n 1 fits-summed.txt)"

"$bin/decayfit" --batch short_sweeps.dec --window 0,9999 --start 200000,600,0,10,0,3,0 > fits-short.txt 2>> fits.err
step decayfit "--batch short_sweeps.dec --window 0,9999 --start 200000,600,... -> fits-short.txt: $(wc -l < fits-short.txt | tr -d ' ') lines"

mkdir -p export && cp sample.dec export/
printf ': <Enter>\n\n\n\n\n\n\n' | FPK_KEYS=- "$bin/decexport" export/ > decexport.log 2>&1 || fail decexport "see $out/decexport.log"
[ -s decs1.DAT ] && [ -s decs1.LEG ] || fail decexport "no plot file, see $out/decexport.log"
step decexport "(key script: first file, all decays, default geometry) -> decs1.DAT ($(wc -l < decs1.DAT | tr -d ' ') lines), decs1.LEG ($(wc -l < decs1.LEG | tr -d ' ') curves)"

# The menu program from a key script: open the files, fit MR 1, look at the plots, end.
printf ': <Enter>\n\nsample.dec\n\nn\n: <Enter>\n: <Enter>\n\n\n: <PgDn>\n: <Enter>\n\n: <Esc>\n' > menu.keys
FPK_KEYS=menu.keys FPK_SNAPSHOT=screens "$bin/decayfit" > menu.log 2>&1 || fail decayfit "see $out/menu.log"
[ -s plots/plot0002.png ] || fail decayfit "no plot of the fit, see $out/menu.log"
step decayfit "menus (key script menu.keys) -> plots/: $(ls plots | tr '\n' ' ')protocol eft, screens/ ($(ls screens | wc -l | tr -d ' ') screen texts)"

# A measurement series of acquire on the simulated lab in fake time (scripts/labseries.sh),
# fitted by decayfit and multifit; the rates they recover stand beside the lab's true ones.
. "$top"/scripts/labseries.sh
lab_multifit_opts="--plot rates --csv classes.csv --csv-curves curves.csv"
lab_series lab "$bin"
case $? in
  1) fail acquire "see $out/lab/acquire.log" ;;
  3) fail acquire "$lab_saved decays saved, see $out/lab/series.prt" ;;
  2) fail decayfit "see $out/lab/fits.err" ;;
esac
step acquire "demo.bat on the simulated lab (fake clock) -> lab/series.dec: $lab_saved decays, protocol lab/series.prt"

step decayfit "--batch series.dec (two exponentials) -> lab/fits.txt; rates in 1/s, fitted (true):"
table=$(lab_decay_table lab)
echo "$table"
[ "$(printf '%s\n' "$table" | grep -c ' w2 ')" = 6 ] || fail decayfit "not every decay fitted with two rates, see $out/lab/fits.txt"

kfit=$(lab_kfit_table lab)
[ -n "$kfit" ] || fail multifit "no kFit, see $out/lab/multifit.txt and multifit.err"
step multifit "--batch series.dec --window 90,110,285,300 (eFit, kFit; exit code $lab_mrc) -> lab/series.dmp; fitted (true):"
echo "$kfit"
plot=$(cd lab && ls rates/rates_*.png 2> /dev/null | head -n 1)
[ -n "$plot" ] && [ -s "lab/${plot%.png}.svg" ] || fail multifit "no rate plot, see $out/lab/multifit.err"
step multifit "--plot rates --csv classes.csv --csv-curves curves.csv -> lab/$plot and .svg (the rate plot), lab/classes.csv, lab/curves.csv"

echo
echo "Everything is in $shown_out/: fits.txt (a result line per decay; README.md explains the"
echo "columns), summed.dec, decs1.DAT and decs1.LEG, plots/plot0002.png (decay, model and"
echo "residuals, with a caption), screens/ (the text screens of the menu run), lab/ (acquire's"
echo "series: series.dec, series.prt, the fits of decayfit and multifit, their tables"
echo "classes.csv and curves.csv)."
echo "Try next:  $shown_bin/decayfit --batch $shown_out/short_sweeps.dec --mr 8 --window 0,9999 \\"
echo "             --free I1,w1,I2,w2,ug --start 200000,600,20000,3000,0,3,0   (two exponentials)"
case $shown_out in /*) menu_bin=$bin ;; *) menu_bin=../$shown_bin ;; esac
echo "           cd $shown_out && $menu_bin/decayfit   (the menus in your terminal; Esc ends)"
case $shown_out in /*) lab_bin=$bin ;; *) lab_bin=../../$shown_bin ;; esac
echo "           cd $shown_out/lab && FPK_LAB=demo_lab.ini FPK_LAB_SPEED=20 $lab_bin/acquire demo.bat"
echo "             (the series in your terminal: README.md, acquire, says what to answer)"
echo "           PYTHONPATH=$(dirname "$shown_bin")/python /usr/bin/python3 examples/python_rates.py $shown_out/lab/series.dec"
echo "             (the series from Python with the suite's own fits: README.md, Python)"
echo "The rate plot of acquire's series (w1, w2 of each decay against [R], the kFit's lines):"
echo "  $shown_out/lab/$plot   (and $shown_out/lab/${plot%.png}.svg for a paper)"
