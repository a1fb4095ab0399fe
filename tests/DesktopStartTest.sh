#!/usr/bin/env bash
# The program started the way a desktop starts it, on a real X server with a
# window manager: `duplora LEFT RIGHT` with names relative to the current
# folder shows the pair, and the recent-pairs entry it saves holds the
# absolute paths. Usage: DesktopStartTest.sh PROGRAM SCRATCH [installed]
#
# With "installed", the program is run as an installed one: from a folder the
# user cannot write (as a user other than root, since root writes anywhere)
# and with no settings stored yet. It must then ask nothing and keep its
# settings under $XDG_CONFIG_HOME.
set -euo pipefail
program=$1
scratch=$2
installed=${3:-}
rm -rf "$scratch"
# The program's own libraries and modules come along with it: beside it in
# the build folder, in ../lib/pairlume once installed.
libs=$(dirname "$program")/../lib/pairlume
[ -d "$libs" ] || libs=$(dirname "$program")/lib/pairlume
as_user=()
if [ "$installed" = installed ]; then
  # Somewhere every user can reach, whatever folder the build lies in.
  scratch=$(mktemp -d /tmp/duplora-installed.XXXXXX)
  chmod 755 "$scratch"
  mkdir -p "$scratch/usr/bin" "$scratch/usr/lib" "$scratch/config"
  cp "$program" "$scratch/usr/bin/duplora"
  cp -r "$libs" "$scratch/usr/lib/pairlume"
  chmod 555 "$scratch/usr/bin"
  run=("$scratch/usr/bin/duplora")
  if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$scratch/config"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
else
  mkdir -p "$scratch/config/Velmora/duplora/Preferences"
  # A stored per-user key: no first-start question.
  printf '"Zoom"=dword:00000032\r\n' >"$scratch/config/Velmora/duplora/Preferences/values.reg"
  # A copy of its own, so no INI file beside the build's program is read.
  mkdir -p "$scratch/bin" "$scratch/lib"
  cp "$program" "$scratch/bin/duplora"
  cp -r "$libs" "$scratch/lib/pairlume"
  run=(bin/duplora)
fi
cd "$scratch"
convert -size 120x90 xc:'#dc1e1e' -quality 95 left.jpg
convert -size 120x90 xc:'#1e1edc' -quality 95 right.jpg

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ "$installed" = installed ] && [ -d "$scratch/usr/bin" ]; then
    chmod 755 "$scratch/usr/bin" || true
    rm -rf "$scratch" || true
  fi
}
trap cleanup EXIT

exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 300); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$scratch/display")"
# A window mapped while the window manager is still starting may never be
# shown, so the program starts once it is up.
openbox --startup "touch $scratch/window-manager-up" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 300); do [ -e "$scratch/window-manager-up" ] && break; sleep 0.1; done

"${as_user[@]}" env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$scratch/config" HOME="$scratch" \
  "${run[@]}" left.jpg ./right.jpg >"$scratch/log" 2>&1 &
app=$!
pids+=($app)

# Share of the window's pixels in a colour (the JPEG may shift it a little).
share() { convert "$scratch/shot.png" -fuzz 6% -fill white -opaque "$1" -fill black +opaque white \
            -format '%[fx:mean]' info:; }
shown=no
for _ in $(seq 300); do
  id=$(xdotool search --onlyvisible --name '^Pairlume$' 2>/dev/null | head -1 || true)
  if [ -n "$id" ] && import -window "$id" "$scratch/shot.png" 2>/dev/null; then
    if awk -v r="$(share '#dc1e1e')" -v b="$(share '#1e1edc')" 'BEGIN { exit !(r > 0.02 && b > 0.02) }'; then
      shown=yes
      break
    fi
  fi
  sleep 0.1
done
[ "$shown" = yes ] || { echo "the window never showed the pair"; cat "$scratch/log"; exit 1; }

kill -TERM "$app"
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || { echo "the program ended with $status"; cat "$scratch/log"; exit 1; }
recent="$scratch/config/Velmora/duplora/RecentFiles/values.reg"
key=$(printf "%s|%s" "$scratch/left.jpg" "$scratch/right.jpg")
grep -qF "=\"$key\"" "$recent" || { echo "no recent pair $key in:"; cat "$recent"; exit 1; }
if [ "$installed" = installed ]; then
  [ ! -e "$scratch/usr/bin/duplora.ini" ] || { echo "an INI file beside the installed program"; exit 1; }
  chmod 755 "$scratch/usr/bin"
fi
cd /
rm -rf "$scratch"
