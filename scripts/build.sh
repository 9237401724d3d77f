#!/usr/bin/env bash
# Configures and builds one preset (default: release). With QX_WARNINGS_AS_ERRORS=ON in the
# environment (CI) a warning in the project's own code fails the build.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}
cmake --preset "$preset" -DQX_WARNINGS_AS_ERRORS="${QX_WARNINGS_AS_ERRORS:-OFF}" >/dev/null
cmake --build --preset "$preset"
