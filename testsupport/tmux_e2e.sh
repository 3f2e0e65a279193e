# Sourced by the end-to-end scripts of the screen programs: one program in a real terminal (tmux
# on a private socket, 80x25) in a scratch folder, and the steps a person takes there.
#
#   . "$(dirname "$0")/../testsupport/tmux_e2e.sh"
#   e2e_setup decayfit               # exits 77 (skipped) without tmux; makes $work
#   cp "$data/known.dec" "$work/"
#   e2e_start "$bin/decayfit"        # the pane shows "decayfit ended N" when the program ends
#   wait_for "Files öffnen"; key Enter; answer eft; check '[ -s "$work/eft" ]'
#   [ $fail = 0 ] && echo "e2e: ok"; exit $fail

e2e_setup() {
  command -v tmux >/dev/null || { echo "tmux is not installed: skipped"; exit 77; }
  # The caller's FPK_ settings (a key script, a fake clock) must not reach the program under test.
  while read -r v; do unset "$v"; done < <(compgen -e | grep '^FPK_')
  work=$(mktemp -d)
  sock="$1-e2e-$$"
  trap e2e_cleanup EXIT
}
e2e_cleanup() { tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"; }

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

# The program with pictures as PNG files and no sound; the pane stays a minute after it ends.
e2e_start() {
  local name
  name=$(basename "$1")
  t -f /dev/null new-session -d -s e2e -x 80 -y 25 -c "$work" \
    "env FPK_GRAPHICS=png FPK_SOUND=off TERM=xterm-256color '$1'; echo $name ended \$?; sleep 60"
  t set -g escape-time 10
}

fail=0
check() { if ! eval "$1"; then echo "failed: $1"; fail=1; fi; }
