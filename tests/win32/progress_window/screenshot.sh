#!/bin/sh
# Makes docs/progress-window-windows.png: the progress window of tarvex.dll's
# sources under Wine on a private Xvfb screen, with a Japanese Gothic face
# (IPA) standing in for the template's "ＭＳ Ｐゴシック", as it does on a
# Windows without that font.
#
#   screenshot.sh PROGRESS_WINDOW_TESTS_EXE OUTPUT.png
#
# Needs Xvfb, wine, ImageMagick's convert and fonts-ipafont-gothic. The Wine
# prefix is a fresh one in a temporary folder, removed at the end.
set -eu
exe=$(readlink -f "$1")
output=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-shot-XXXXXX")
xvfb_pid=
cleanup() {
  WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

display=
for n in $(seq 140 199); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "screenshot.sh: no free X display" >&2; exit 1; }
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

export WINEPREFIX="$work/prefix" WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8 DISPLAY=":$display"
wine wineboot --init >/dev/null 2>&1
# Unmanaged windows: a managed one waits for a window manager (there is
# none) for about two seconds when it is destroyed.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'ＭＳ Ｐゴシック' /d IPAPGothic /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'ＭＳ ゴシック' /d IPAGothic /f >/dev/null 2>&1
wineserver -w

wine "$exe" --screenshot "$(winepath -w "$work/shot.bmp" 2>/dev/null)" || {
  echo "screenshot.sh: the program failed ($?)" >&2
  exit 1
}
convert "$work/shot.bmp" -strip "$output"
echo "wrote $output"
