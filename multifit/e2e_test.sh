#!/usr/bin/env bash
# The real multifit binary in a real terminal (tmux on a private socket, 80x25), used as a person
# would: load the known class, fit it globally, keep the result, write the start point, end.
# Usage: e2e_test.sh BIN_DIR TESTDATA_DIR. Exit 77 (skipped) without tmux.
set -u
bin=$1
data=$2
. "$(dirname "$0")/../testsupport/tmux_e2e.sh"
e2e_setup multifit
cp "$data/known.dec" "$work/"
e2e_start "$bin/multifit"

wait_for "gib Namen von DumpFile ein: phe_o2.dmp"
key Enter
wait_for "Startpunkt lesen aus phe_o2.pkt"
key Enter
wait_for "pT-Klasse einlesen"
key Enter
wait_for "aus welchem File? .dec"
answer known.dec
wait_for "Kurven im File (j/N) ?"
key Enter
for p in "pLow " "pHigh" "Tlow " "Thigh"; do
  wait_for "$p ? ("
  key Enter
done
wait_for "ab MR */nn ? (1)"
key Enter
wait_for "Speicher: 7 Kurven"
key Down Down Down Down Down Down Enter   # " k-Fit"
wait_for "weiter mit r (Residuen) oder Enter"  # the plot of the fit, saved as a picture
key Enter
wait_for "Ergebnis verwerfen(j/N) ?"
summe=$(screen | grep -F " Summe")
key Enter
wait_for "eFkts-Fit's"
key Escape
wait_for "Startpunkt-File schreiben (j/N) ?"
answer j
wait_for "Filename phe_o2.pkt"
key Enter
wait_for "multifit ended 0"

check '[ -n "$summe" ] && grep -qF "$summe" "$work/phe_o2.dmp"'
check 'grep -q "^  99.3  298.1  12" "$work/was.txt"'
check '[ "$(tail -c 8 "$work/phe_o2.pkt")" = "ff ff  f" ]'  # the kFit frees I12 in its set
check '[ "$(head -n 1 "$work/fir_fnam.env" | tr -d "\r")" = "known.dec" ]'
check '[ "$(wc -c < "$work/fir_pT.env")" = 32 ]'
[ $fail = 0 ] && echo "e2e: ok ($summe)"
exit $fail
