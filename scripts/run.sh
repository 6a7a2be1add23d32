#!/usr/bin/env bash
# Installs what is missing, builds Lumbrix, registers it with the desktop and
# starts it. With --setup-only as the first argument it stops before the start.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" "$here/build/plain"
bash "$here/scripts/install-desktop.sh" "$here/build/plain"
if [ "${1:-}" = "--setup-only" ]; then
  exit 0
fi
exe="$here/build/plain/src/lumbrix"
if [ ! -x "$exe" ]; then
  echo "The program itself is not built yet; the libraries and tests are. Run scripts/test.sh to exercise them."
  exit 0
fi
exec "$exe" "$@"
