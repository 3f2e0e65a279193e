#!/usr/bin/env bash
# The demo series (scripts/labseries.sh) measured on the simulated lab with SEEDS different noise
# seeds and fitted each time: how many of the recovered rates (decayfit's two per decay,
# multifit's a0, k1, K23 and k3) lie within three standard errors of the lab's true ones.
# One line per seed, then the share; exit code 1 when it is below 90 % or a run failed.
# Usage: recovery.sh BIN_DIR WORK_DIR [SEEDS]
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "$1" && pwd)
work=$2
seeds=${3:-20}
. "$top"/scripts/labseries.sh

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

# Each seed in its own folder, four at a time.
run() {
  local d=$work/seed$1
  mkdir -p "$d"
  sed "s/^seed *=.*/seed = $1/" "$top"/examples/demo_lab.ini > "$d"/seed.ini
  lab_series "$d"/lab "$bin" "$d"/seed.ini
  echo $? > "$d"/rc
}
for s in $(seq 1 "$seeds"); do
  run "$s" &
  [ $((s % 4)) = 0 ] && wait
done
wait

per_seed=16  # 6 decays with two rates each, four free kinetic parameters
ok=0 failed=0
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
done
total=$((seeds * per_seed))
echo "recovered: $ok of $total within three standard errors ($((100 * ok / total)) %)"
[ "$failed" = 0 ] && [ $((100 * ok)) -ge $((90 * total)) ]
