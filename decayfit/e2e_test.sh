#!/usr/bin/env bash
# The real decayfit binary in a real terminal (tmux on a private socket, 80x25), used as a person
# would: open a decay file, fit the decay, look at the plot (PNG), save, end. Polls the pane.
# Usage: e2e_test.sh BIN_DIR TESTDATA_DIR. Exit 77 (skipped) without tmux.
set -u
bin=$1
data=$2
command -v tmux >/dev/null || { echo "tmux is not installed: skipped"; exit 77; }
# The caller's FPK_ settings (a key script, a fake clock) must not reach the program under test.
while read -r v; do unset "$v"; done < <(compgen -e | grep '^FPK_')
work=$(mktemp -d)
sock="decayfit-e2e-$$"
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
  "env FPK_GRAPHICS=png FPK_SOUND=off TERM=xterm-256color '$bin/decayfit'; echo decayfit ended \$?; sleep 60"
t set -g escape-time 10

wait_for "Files öffnen"
key Enter
wait_for "gib Filenamen ein: eft"
key Enter
wait_for "gib Filenamen ein: .dec"
key C-y
answer known.dec
wait_for "ab MR */nn ? (1)"
answer 12
wait_for "Kurven speichern? (J/n) ?"
key Enter
wait_for "gib Filenamen ein: .upd"
key Enter
wait_for "Startwerte/Fitlauf"
key Enter                      # fit run: the plot with the start point
wait_for "plot0001.png"
wait_for "weiter mit Enter"      # which key goes on, for a user who sees only the files
key Enter
wait_for "fitten ab  tAnf/ms   ? (  2.000)"
key Enter
wait_for "fitten bis tEnde/ms  ? (  10000)"
key Enter
wait_for "fest"                # the start-value screen
key PageDown
wait_for "plot0002.png"        # decay, model and residuals after the fit
key Enter
wait_for "neuer startPkt:=Ergebnis"
result=$(screen | grep -F "  4/12 ")
key Enter
wait_for "Ergebnis sichern"
key Enter                      # the menu stands on " Ergebnis sichern"
wait_for "4/12,  next:"
key Escape
wait_for "decayfit ended 0"

fail=0
check() { if ! eval "$1"; then echo "failed: $1"; fail=1; fi; }
# The graphics check at start-up leaves no picture: the two plots are the first two files.
check '[ -s "$work/plots/plot0001.png" ] && [ -s "$work/plots/plot0002.png" ] && [ ! -e "$work/plots/plot0003.png" ]'
# A saved picture is 640 wide and carries its caption under the 480 rows of the screen.
png_size() { od -An -tu1 -j 16 -N 8 "$1" | awk '{ print $3 * 256 + $4, $7 * 256 + $8 }'; }
check '[ "$(png_size "$work/plots/plot0002.png" | cut -d" " -f1)" = 640 ] && [ "$(png_size "$work/plots/plot0002.png" | cut -d" " -f2)" -gt 480 ]'
check 'grep -qF "$(echo "$result" | sed "s/ *$//")" "$work/eft"'
check 'grep -q "^  4  12 " "$work/wahn.txt"'
check '[ "$(head -c 23 "$work/.upd")" = "ANFANG DER UEBERTRAGUNG" ]'
check 'grep -q "^eft" "$work/fit_fnam.env" && grep -q "  12.$" "$work/fit_fnam.env"'
[ $fail = 0 ] && echo "e2e: ok ($result)"
exit $fail
