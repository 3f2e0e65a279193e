#!/usr/bin/env bash
# The real decayfit binary in a real terminal (tmux on a private socket, 80x25), used as a person
# would: open a decay file, fit the decay, look at the plot (PNG), save, end. Polls the pane.
# Usage: e2e_test.sh BIN_DIR TESTDATA_DIR. Exit 77 (skipped) without tmux.
set -u
bin=$1
data=$2
. "$(dirname "$0")/../testsupport/tmux_e2e.sh"
e2e_setup decayfit
cp "$data/known.dec" "$work/"
e2e_start "$bin/decayfit"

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
