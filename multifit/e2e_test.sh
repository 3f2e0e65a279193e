#!/usr/bin/env bash
# The real multifit binary in a real terminal (tmux on a private socket, 80x25), used as a person
# would: load the known class, fit it globally, keep the result, write the start point, end.
# Usage: e2e_test.sh BIN_DIR TESTDATA_DIR. Exit 77 (skipped) without tmux.
set -u
bin=$1
data=$2
command -v tmux >/dev/null || { echo "tmux is not installed: skipped"; exit 77; }
# The caller's FPK_ settings (a key script, a fake clock) must not reach the program under test.
while read -r v; do unset "$v"; done < <(compgen -e | grep '^FPK_')
work=$(mktemp -d)
sock="multifit-e2e-$$"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
cp "$data/known.dec" "$work/"

t() { tmux -L "$sock" "$@"; }
screen() { t capture-pane -p -t e2e; }
wait_for() {
  for _ in $(seq 1 400); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.025
  done
  echo "timeout waiting for: $1"
  screen
  exit 1
}
key() { t send-keys -t e2e "$@"; }
answer() { key -l "$1"; key Enter; }

t -f /dev/null new-session -d -s e2e -x 80 -y 25 -c "$work" \
  "env FPK_GRAPHICS=png FPK_SOUND=off TERM=xterm-256color '$bin/multifit'; echo multifit ended \$?; sleep 60"
t set -g escape-time 10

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

fail=0
check() { if ! eval "$1"; then echo "failed: $1"; fail=1; fi; }
check '[ -n "$summe" ] && grep -qF "$summe" "$work/phe_o2.dmp"'
check 'grep -q "^  99.3  298.1  12" "$work/was.txt"'
check '[ "$(tail -c 8 "$work/phe_o2.pkt")" = "ff ff  f" ]'  # the kFit frees I12 in its set
check '[ "$(head -n 1 "$work/fir_fnam.env" | tr -d "\r")" = "known.dec" ]'
check '[ "$(wc -c < "$work/fir_pT.env")" = 32 ]'
[ $fail = 0 ] && echo "e2e: ok ($summe)"
exit $fail
