#!/usr/bin/env bash
# Installs what is missing, builds Lumbrix and starts it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" "$here/build/plain"
exe="$here/build/plain/src/lumbrix"
if [ ! -x "$exe" ]; then
  echo "The program itself is not built yet; the libraries and tests are. Run scripts/test.sh to exercise them."
  exit 0
fi
exec "$exe" "$@"
