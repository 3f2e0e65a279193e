#!/usr/bin/env bash
# The demo series (scripts/labseries.sh) measured on the simulated lab with SEEDS different noise
# seeds and fitted each time: how many of the recovered rates (decayfit's two per decay,
# multifit's a0, k1, K23 and k3) lie within three standard errors of the lab's true ones, and
# for each free rate parameter of the kFit the spread (root mean square over the seeds) of
# (estimate - true) / standard error, with its 95 % confidence interval, for the kFit that takes
# the subtracted background as exact (was_default.txt) and for the one with a background per
# curve (--bg per-curve: multifit_bg.txt, was_bg.txt). Errors that hold what they state give a spread of 1.
# One line per seed, then the share and the spreads; exit code 1 when the share is below 90 %,
# a run failed, or (from 200 seeds on, enough to tell 1.0 from 1.1) a spread of the kFit with a
# background per curve lies outside 0.9-1.1.
# Usage: recovery.sh BIN_DIR WORK_DIR [SEEDS [PARALLEL]]
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "$1" && pwd)
work=$2
seeds=${3:-20}
parallel=${4:-4}
. "$top"/scripts/labseries.sh

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

# Each seed in its own folder, PARALLEL at a time.
run() {
  local d=$work/seed$1
  mkdir -p "$d"
  sed "s/^seed *=.*/seed = $1/" "$top"/examples/demo_lab.ini > "$d"/seed.ini
  lab_series "$d"/lab "$bin" "$d"/seed.ini
  local rc=$?
  if [ "$rc" = 0 ]; then
    (cd "$d"/lab && mv was.txt was_default.txt &&
      "$bin/multifit" --batch series.dec --window 90,110,285,300 --bg per-curve > multifit_bg.txt 2> multifit_bg.err &&
      mv was.txt was_bg.txt) || rc=4
  fi
  echo $rc > "$d"/rc
}
export -f run lab_series
export work top bin lab_top
seq 1 "$seeds" | xargs -P "$parallel" -I{} bash -c 'run {}'

per_seed=16  # 6 decays with two rates each, four free kinetic parameters
ok=0 failed=0
: > "$work"/z.txt
for s in $(seq 1 "$seeds"); do
  d=$work/seed$s/lab
  if [ "$(cat "$work/seed$s/rc")" != 0 ]; then
    echo "seed $s: the series did not run (rc $(cat "$work/seed$s/rc")), see $d"
    failed=$((failed + 1))
    continue
  fi
  lab_decay_table "$d" > "$d"/decays.txt
  lab_kfit_table "$d" > "$d"/kfit.txt
  n=$(cat "$d"/decays.txt "$d"/kfit.txt | grep -o ' ok' | wc -l)
  off=$(cat "$d"/decays.txt "$d"/kfit.txt | grep -o ' off' | wc -l)
  echo "seed $s: $n of $per_seed within three standard errors ($off off)"
  ok=$((ok + n))
  lab_kfit_z "$d" "$d"/was_default.txt default >> "$work"/z.txt
  lab_kfit_z "$d" "$d"/was_bg.txt per-curve >> "$work"/z.txt
done
total=$((seeds * per_seed))
echo "recovered: $ok of $total within three standard errors ($((100 * ok / total)) %)"

# The spread s of n values z with its interval from n s^2 ~ chi-square(n) (Wilson-Hilferty).
echo "spread of (estimate - true) / standard error over the seeds, 95 % confidence interval:"
awk -v judge=$((seeds >= 200)) '
  { n[$1 " " $2]++; s2[$1 " " $2] += $3 * $3; seen[$2] = 1; if (!($1 in order)) { order[$1] = ++np; name[np] = $1 } }
  function q(n, z) { return n * (1 - 2 / (9 * n) + z * sqrt(2 / (9 * n))) ^ 3 }
  END {
    bad = 0
    for (i = 1; i <= np; i++) {
      line = sprintf("  %-4s", name[i])
      for (m = 1; m <= 2; m++) {
        mode = m == 1 ? "default" : "per-curve"; k = name[i] " " mode
        if (!(k in n)) continue
        s = sqrt(s2[k] / n[k])
        line = line sprintf("   %s %.3f [%.3f, %.3f] (%d)", mode, s, s * sqrt(n[k] / q(n[k], 1.96)),
                            s * sqrt(n[k] / q(n[k], -1.96)), n[k])
        if (mode == "per-curve" && judge && (s < 0.9 || s > 1.1)) bad = 1
      }
      print line
    }
    if (bad) print "the spread of the kFit with a background per curve left 0.9-1.1"
    exit bad
  }' "$work"/z.txt
spread_rc=$?
[ "$failed" = 0 ] && [ $((100 * ok)) -ge $((90 * total)) ] && [ "$spread_rc" = 0 ]
