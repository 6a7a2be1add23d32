#!/usr/bin/env bash
# Registers a build of Lumbrix with the desktop: the polkit action that guards
# sensitive previews, where polkitd reads actions, and desktop entries for the
# main program and its companion, so that the desktop (and the polkit agent)
# can name them. Usage: scripts/install-desktop.sh [build-dir]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build/plain}" && pwd)"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# polkitd reads actions from this folder only, and notices new files itself.
$SUDO install -D -m 0644 "$here/data/polkit/com.kavelmorrin.lumbrix.policy" \
  /usr/share/polkit-1/actions/com.kavelmorrin.lumbrix.policy

# The entries point at this build; a user's own entries stay the user's.
if [ "$(id -u)" -eq 0 ]; then
  applications=/usr/local/share/applications
else
  applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
fi
mkdir -p "$applications"

# An Exec argument quoted as the Desktop Entry Specification asks.
quoted() {
  local text="$1"
  text="${text//\\/\\\\\\\\}"
  text="${text//\"/\\\\\"}"
  text="${text//\`/\\\\\`}"
  text="${text//\$/\\\\\$}"
  printf '"%s"' "$text"
}

entry() { # file name executable extra-lines
  local tmp
  tmp="$(mktemp)"
  {
    echo "[Desktop Entry]"
    echo "Type=Application"
    echo "Name=$2"
    echo "Comment=Organise, search and file your screenshots"
    echo "Exec=$(quoted "$3")"
    echo "Icon=lumbrix"
    echo "Terminal=false"
    echo "Categories=Graphics;Utility;"
    printf '%s' "$4"
  } > "$tmp"
  install -m 0644 "$tmp" "$applications/$1"
  rm -f "$tmp"
}

entry com.kavelmorrin.lumbrix.desktop "Lumbrix" "$build/src/lumbrix" $'StartupWMClass=lumbrix\n'
entry com.kavelmorrin.lumbrix.menubar.desktop "Lumbrix Tray" "$build/src/lumbrix-menubar" $'NoDisplay=true\n'
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$applications" || true
fi
