#!/usr/bin/env bash
# Remakes doc/screenshot.png: what a terminal shows for `quill_rig bench`,
# `quill_rig --help` and `quill_rig bnch`. The commands are typed into an
# interactive bash in a tmux pane, the pane is captured with its colours, and
# ImageMagick renders the capture through Pango.
# Needs tmux, python3, imagemagick, its Pango coder (libmagickcore-*-extra)
# and fonts-dejavu-core (Debian packages).
#   bash doc/screenshot.sh [BINARY]   # default: the release build, built first
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -gt 0 ]]; then
  binary=$(realpath "$1")
else
  cmake --preset release >/dev/null && cmake --build --preset release >/dev/null
  binary=$PWD/build/release/quill_rig
fi
for tool in tmux python3 convert; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is not installed" >&2; exit 1; }
done
# Debian ships ImageMagick's Pango coder on its own. grep reads to the end:
# under pipefail, convert writing into a closed pipe would fail the check.
if ! convert -list format | grep '^ *PANGO' >/dev/null; then
  echo "screenshot.sh: ImageMagick reads no Pango markup: install libmagickcore-*-extra" >&2
  exit 1
fi

work=$(mktemp -d)
socket=quill_rig_screenshot_$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$binary" "$work/bin/quill_rig"

# A terminal as a user has it: TERM set, no colour variable, no CI.
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 30 \
  env -i "PATH=$work/bin:/usr/bin:/bin" "HOME=$work" HISTFILE= TERM=xterm-256color LANG=C.UTF-8 PS1='$ ' \
  bash --norc --noprofile
tmux -L "$socket" set-option -g status off
commands=("quill_rig bench" "quill_rig --help" "quill_rig bnch")
for command in "${commands[@]}"; do
  tmux -L "$socket" send-keys -l "$command"
  tmux -L "$socket" send-keys Enter
done
# Done once a prompt follows the last command's output.
for _ in $(seq 100); do
  tmux -L "$socket" capture-pane -p >"$work/plain"
  [[ $(grep -c '^\$ ' "$work/plain") -gt ${#commands[@]} ]] && break
  sleep 0.1
done
tmux -L "$socket" capture-pane -p -e >"$work/pane"

# SGR sequences to Pango markup, in the colours of a dark terminal theme.
python3 - "$work/pane" >"$work/markup" <<'PY'
import html, re, sys

palette = ["#1e1e1e", "#f14c4c", "#23d18b", "#f5f543", "#3b8eea", "#d670d6", "#29b8db", "#e5e5e5"]
bright = ["#666666", "#ff6e6e", "#5af78e", "#f4f99d", "#6fb3ff", "#ff92df", "#9aedfe", "#ffffff"]
default_fg = "#d4d4d4"

text = open(sys.argv[1], encoding="utf-8").read().rstrip("\n")
state = {}
out = []

def span(chunk):
    if not chunk:
        return
    chunk = html.escape(chunk, quote=False)
    attrs = []
    fg = state.get("fg", default_fg)
    if state.get("dim"):
        attrs.append('alpha="60%"')
    attrs.append(f'foreground="{fg}"')
    if state.get("bold"):
        attrs.append('weight="bold"')
    if state.get("italic"):
        attrs.append('style="italic"')
    if state.get("underline"):
        attrs.append('underline="single"')
    out.append(f'<span {" ".join(attrs)}>{chunk}</span>')

def apply(params):
    codes = [int(p) if p else 0 for p in params.split(";")] if params else [0]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0:
            state.clear()
        elif c == 1:
            state["bold"] = True
        elif c == 2:
            state["dim"] = True
        elif c == 3:
            state["italic"] = True
        elif c == 4:
            state["underline"] = True
        elif c == 22:
            state.pop("bold", None); state.pop("dim", None)
        elif c == 23:
            state.pop("italic", None)
        elif c == 24:
            state.pop("underline", None)
        elif 30 <= c <= 37:
            state["fg"] = palette[c - 30]
        elif 90 <= c <= 97:
            state["fg"] = bright[c - 90]
        elif c == 39:
            state.pop("fg", None)
        elif c == 38 and i + 2 < len(codes) and codes[i + 1] == 5:
            n = codes[i + 2]
            state["fg"] = (palette + bright)[n] if n < 16 else default_fg
            i += 2
        elif c == 38 and i + 4 < len(codes) and codes[i + 1] == 2:
            state["fg"] = "#%02x%02x%02x" % tuple(codes[i + 2:i + 5])
            i += 4
        i += 1

pos = 0
for m in re.finditer(r"\x1b\[([0-9;]*)m", text):
    span(text[pos:m.start()])
    apply(m.group(1))
    pos = m.end()
span(text[pos:])
print('<span font="DejaVu Sans Mono 13">' + "".join(out) + "</span>")
PY

# No time stamps in the file, so that only a changed picture changes it.
convert -background '#1e1e1e' "pango:$(cat "$work/markup")" -bordercolor '#1e1e1e' -border 18 \
  -define png:exclude-chunks=date,time +set date:create +set date:modify doc/screenshot.png
echo "doc/screenshot.png: made from a capture of $binary"
