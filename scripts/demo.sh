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
  if cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release > "$log" 2>&1 &&
     cmake --build "$build" -j "$jobs" >> "$log" 2>&1; then
    step build "Release build in $build/ (log: $log): ok"
  else
    step build "FAILED, the log is $log; its last lines:"
    tail -n 20 "$log"
    exit 1
  fi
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

# A measurement series of acquire on the simulated lab in fake time: the batch file sets the
# gases, then measures and saves six decays at three reactant and two scavenger
# concentrations. The key script answers the start-up (8255 question, file name, disk number)
# and the question after the flash energy; its last key is never read.
mkdir -p lab
cp "$top"/examples/demo.bat "$top"/examples/antoine.dat "$top"/examples/demo_lab.ini lab/
cp "$top"/examples/demo_calibr.dat lab/calibr.dat
printf 'n\nseries\n1\n: <Enter>\n: <A-x>\n' > lab/demo.keys
(cd lab && FPK_KEYS=demo.keys FPK_LAB=demo_lab.ini "$bin/acquire" demo.bat > acquire.log 2>&1) ||
  fail acquire "see $out/lab/acquire.log"
saved=$(grep -c '^   SaveMeas  \[' lab/series.prt)
[ "$saved" = 6 ] || fail acquire "$saved decays saved, see $out/lab/series.prt"
step acquire "demo.bat on the simulated lab (fake clock) -> lab/series.dec: $saved decays, protocol lab/series.prt"

# The true rate parameters: the lab's settings.
true_of() { sed -n "s/^$1 *= *\([^ #]*\).*/\1/p" lab/demo_lab.ini; }
a0=$(true_of a0_per_s) k1=$(true_of k1_cm3_per_s) aS=$(true_of aS_cm3_per_s) K23=$(true_of K23_cm3)
k3=$(true_of k3_per_s) dS=$(true_of dS_cm3_per_s) dR=$(true_of dR_cm3_per_s)

(cd lab && "$bin/multifit" --batch series.dec --window 90,110,285,300 > multifit.txt 2> multifit.err)
mrc=$?
(cd lab && "$bin/decayfit" --batch series.dec --free I1,w1,I2,w2,ug --start 1e5,200,2e4,40,0,3,0 > fits.txt 2> fits.err) ||
  fail decayfit "see $out/lab/fits.err"

# "103(11)" -> 103 11, "1.820(34)E-11" -> 1.82e-11 3.4e-13: a value and its standard error.
awk_lib='
function val(s,  m, e, d, x, p) {
  m = s; sub(/\(.*/, "", m); e = s; sub(/^[^(]*\(/, "", e); x = e; sub(/\).*/, "", e); sub(/^[^)]*\)/, "", x)
  d = index(m, ".") ? length(m) - index(m, ".") : 0
  p = (x == "") ? 1 : ("1" x) + 0
  ERR = (e + 0) * 10 ^ -d * p
  return (m + 0) * p
}
function within(v, e, t) { return (e > 0 && (v - t) / e <= 3 && (t - v) / e <= 3) ? "ok" : "off" }'

# decayfit: the two rates of each decay beside the true ones for its concentrations (from
# multifit'"'"'s eFit table: [R] and [S] in 1e12/cm3).
step decayfit "--batch series.dec (two exponentials) -> lab/fits.txt; rates in 1/s, fitted (true):"
table=$(awk -v a0="$a0" -v k1="$k1" -v aS="$aS" -v K23="$K23" -v k3="$k3" -v dS="$dS" -v dR="$dR" "$awk_lib"'
  FNR == NR { if ($1 ~ /^[0-9]+\/[0-9]+$/ && eft) { R[$1] = $3 * 1e12; S[$1] = $4 * 1e12 }
              if ($1 == "eFit:") eft = 1; if ($1 == "kFit:") eft = 0; next }
  $1 in R {
    r = R[$1]; s = S[$1]
    l1 = a0 + k1 * r + K23 * r * k3 + aS * s; l2 = 0.4 * a0 + k3 + dR * r + dS * s; f = k3 * k3 * K23 * r
    h = (l1 - l2) / 2; m = sqrt(h * h + f); L1 = (l1 + l2) / 2 + m; L2 = l1 + l2 - L1
    w1 = val($5); e1 = ERR; w2 = val($7); e2 = ERR
    printf "%10s %6s  [R] %5.2f [S] %6.1f   w1 %9s (%5.1f) %-3s   w2 %9s (%4.1f) %s\n", "", $1, r / 1e12, s / 1e12,
      $5, L1, within(w1, e1, L1), $7, L2, within(w2, e2, L2)
  }' lab/multifit.txt lab/fits.txt)
echo "$table"
[ "$(printf '%s\n' "$table" | grep -c ' w2 ')" = 6 ] || fail decayfit "not every decay fitted with two rates, see $out/lab/fits.txt"

# multifit: the kFit of the class, its seven parameters beside the true ones.
kline=$(awk '$1 == "kFit:" { k = 1; next } k == 1 { k = 2; next } k == 2 { print; exit }' lab/multifit.txt)
[ -n "$kline" ] || fail multifit "no kFit, see $out/lab/multifit.txt and multifit.err"
step multifit "--batch series.dec --window 90,110,285,300 (eFit, kFit; exit code $mrc) -> lab/series.dmp; fitted (true):"
echo "$kline" | awk -v t="$a0 $k1 $aS $K23 $k3 $dS $dR" "$awk_lib"'
  { split(t, tv, " "); split("a0 k1 aS K23 k3 dS dR", nm, " "); line = ""
    for (i = 1; i <= 7; i++) {
      v = $i; if (index(v, "(")) { x = val(v); mark = " " within(x, ERR, tv[i]) } else mark = " fixed"
      line = line sprintf("  %s %s (%s)%s", nm[i], v, tv[i], mark)
      if (i == 4) { printf "%10s%s\n", "", line; line = "" }
    }
    printf "%10s%s\n", "", line }'

echo
echo "Everything is in $shown_out/: fits.txt (a result line per decay; README.md explains the"
echo "columns), summed.dec, decs1.DAT and decs1.LEG, plots/plot0002.png (decay, model and"
echo "residuals, with a caption), screens/ (the text screens of the menu run), lab/ (acquire's"
echo "series: series.dec, series.prt, the fits of decayfit and multifit)."
echo "Try next:  $shown_bin/decayfit --batch $shown_out/short_sweeps.dec --mr 8 --window 0,9999 \\"
echo "             --free I1,w1,I2,w2,ug --start 200000,600,20000,3000,0,3,0   (two exponentials)"
case $shown_out in /*) menu_bin=$bin ;; *) menu_bin=../$shown_bin ;; esac
echo "           cd $shown_out && $menu_bin/decayfit   (the menus in your terminal; Esc ends)"
case $shown_out in /*) lab_bin=$bin ;; *) lab_bin=../../$shown_bin ;; esac
echo "           cd $shown_out/lab && FPK_LAB=demo_lab.ini FPK_LAB_SPEED=20 $lab_bin/acquire demo.bat"
echo "             (the series in your terminal: README.md, acquire, says what to answer)"
