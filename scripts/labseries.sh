# acquire's demo series on the simulated lab and its fits, for demo.sh and recovery.sh (sourced).
#
#   lab_series DIR BIN [LAB_INI]  examples/demo.bat measured in DIR in fake time on the lab of
#                                LAB_INI (examples/demo_lab.ini; copied as DIR/demo_lab.ini),
#                                then fitted by multifit (multifit.txt, its exit code in
#                                lab_mrc) and decayfit (fits.txt); returns 1 when acquire fails,
#                                3 when it saved other than six decays (lab_saved), 2 when
#                                decayfit fails; multifit also gets the words of
#                                $lab_multifit_opts (make demo: the rate plot and tables)
#   lab_truth DIR                the true rate parameters of DIR/demo_lab.ini into a0 k1 aS K23
#                                k3 dS dR
#   lab_decay_table DIR          per decay: its two fitted rates beside the true ones, "ok" within
#                                three standard errors, else "off"
#   lab_kfit_table DIR           multifit's kFit of the class beside the true parameters
#                                (empty without a kFit)
#   lab_kfit_z DIR WAS LABEL     for each free parameter of the first kFit record in WAS (a
#                                was.txt of DIR): a line "NAME LABEL z", z = (estimate - true)
#                                / standard error (the record's four-digit errors)

lab_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The batch file sets the gases, then measures and saves six decays at three reactant and two
# scavenger concentrations. The key script answers the start-up (8255 question, file name,
# disk number) and the question after the flash energy; its last key is never read.
lab_series() {
  local dir=$1 bin=$2 ini=${3:-$lab_top/examples/demo_lab.ini}
  mkdir -p "$dir"
  cp "$lab_top"/examples/demo.bat "$lab_top"/examples/antoine.dat "$dir"/
  cp "$ini" "$dir"/demo_lab.ini
  cp "$lab_top"/examples/demo_calibr.dat "$dir"/calibr.dat
  printf 'n\nseries\n1\n: <Enter>\n: <A-x>\n' > "$dir"/demo.keys
  (cd "$dir" && FPK_CLOCK=fake FPK_GRAPHICS=png FPK_SOUND=off FPK_KEYS=demo.keys FPK_LAB=demo_lab.ini \
    "$bin/acquire" demo.bat > acquire.log 2>&1) || return 1
  lab_saved=$(grep -c '^   SaveMeas  \[' "$dir"/series.prt)
  [ "$lab_saved" = 6 ] || return 3
  # shellcheck disable=SC2086  # the options are words
  (cd "$dir" && "$bin/multifit" --batch series.dec --window 90,110,285,300 ${lab_multifit_opts:-} > multifit.txt 2> multifit.err)
  lab_mrc=$?
  # The slow start rate below the slow rates: from w2 = 40 decay 1/4 of the demo ends with both
  # rates at 40/s and errors a hundred times their values.
  (cd "$dir" && "$bin/decayfit" --batch series.dec --free I1,w1,I2,w2,ug --start 1e5,200,2e4,30,0,3,0 \
    > fits.txt 2> fits.err) || return 2
}

lab_truth() {
  local f=$1/demo_lab.ini
  true_of() { sed -n "s/^$1 *= *\([^ #]*\).*/\1/p" "$f"; }
  a0=$(true_of a0_per_s) k1=$(true_of k1_cm3_per_s) aS=$(true_of aS_cm3_per_s) K23=$(true_of K23_cm3)
  k3=$(true_of k3_per_s) dS=$(true_of dS_cm3_per_s) dR=$(true_of dR_cm3_per_s)
}

# "103(11)" -> 103 11, "1.820(34)E-11" -> 1.82e-11 3.4e-13: a value and its standard error.
lab_awk='
function val(s,  m, e, d, x, p) {
  m = s; sub(/\(.*/, "", m); e = s; sub(/^[^(]*\(/, "", e); x = e; sub(/\).*/, "", e); sub(/^[^)]*\)/, "", x)
  d = index(m, ".") ? length(m) - index(m, ".") : 0
  p = (x == "") ? 1 : ("1" x) + 0
  ERR = (e + 0) * 10 ^ -d * p
  return (m + 0) * p
}
function within(v, e, t) { return (e > 0 && (v - t) / e <= 3 && (t - v) / e <= 3) ? "ok" : "off" }'

# decayfit: the two rates of each decay beside the true ones for its concentrations (from
# multifit's eFit table: [R] and [S] in 1e12/cm3).
lab_decay_table() {
  lab_truth "$1"
  awk -v a0="$a0" -v k1="$k1" -v aS="$aS" -v K23="$K23" -v k3="$k3" -v dS="$dS" -v dR="$dR" "$lab_awk"'
  FNR == NR { if ($1 ~ /^[0-9]+\/[0-9]+$/ && eft) { R[$1] = $3 * 1e12; S[$1] = $4 * 1e12 }
              if ($1 == "eFit:") eft = 1; if ($1 == "kFit:") eft = 0; next }
  $1 in R {
    r = R[$1]; s = S[$1]
    l1 = a0 + k1 * r + K23 * r * k3 + aS * s; l2 = 0.4 * a0 + k3 + dR * r + dS * s; f = k3 * k3 * K23 * r
    h = (l1 - l2) / 2; m = sqrt(h * h + f); L1 = (l1 + l2) / 2 + m; L2 = l1 + l2 - L1
    w1 = val($5); e1 = ERR; w2 = val($7); e2 = ERR
    printf "%10s %6s  [R] %5.2f [S] %6.1f   w1 %9s (%5.1f) %-3s   w2 %9s (%4.1f) %s\n", "", $1, r / 1e12, s / 1e12,
      $5, L1, within(w1, e1, L1), $7, L2, within(w2, e2, L2)
  }' "$1"/multifit.txt "$1"/fits.txt
}

# multifit: the kFit of the class, its seven parameters beside the true ones.
lab_kfit_table() {
  lab_truth "$1"
  awk '$1 == "kFit:" { k = 1; next } k == 1 { k = 2; next } k == 2 { print; exit }' "$1"/multifit.txt |
    awk -v t="$a0 $k1 $aS $K23 $k3 $dS $dR" "$lab_awk"'
  { split(t, tv, " "); split("a0 k1 aS K23 k3 dS dR", nm, " "); line = ""
    for (i = 1; i <= 7; i++) {
      v = $i; if (index(v, "(")) { x = val(v); mark = " " within(x, ERR, tv[i]) } else mark = " fixed"
      line = line sprintf("  %s %s (%s)%s", nm[i], v, tv[i], mark)
      if (i == 4) { printf "%10s%s\n", "", line; line = "" }
    }
    printf "%10s%s\n", "", line }'
}

lab_kfit_z() {
  lab_truth "$1"
  awk -v t="$a0 $k1 $aS $K23 $k3 $dS $dR" -v label="$3" '
  NR == 2 || NR == 3 { sub(/\r$/, ""); gsub(/,,,/, " ,,, "); for (i = 1; i <= NF; i++) tok[++n] = $i }
  NR == 3 {
    split(t, tv, " "); split("a0 k1 aS K23 k3 dS dR", nm, " "); j = 1
    for (k = 1; k <= 7; k++) {
      if (tok[j] == ",,,") { j++; continue }
      v = tok[j]; e = tok[j + 1]; j += 2
      if (e != "-1." && e + 0 > 0) printf "%s %s %.6g\n", nm[k], label, (v - tv[k]) / e
    }
    exit
  }' "$2"
}
