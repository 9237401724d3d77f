#!/usr/bin/env bash
# Builds the release tree and runs qx-bench, which prints the tool's CPU, timing and memory
# figures against qx-zenk-sim, with CuteCom started the same way for comparison (see
# docs/performance.md). Arguments go to qx-bench: --runs N, --idle-seconds S, --cutecom PATH,
# --no-x. Then qx-ctl-bench: qx-zenk-ctl apply on eight simulated receivers at once against one.
# Exit status 1 when a figure misses its goal.
set -euo pipefail
cd "$(dirname "$0")/.."
# What only the benchmark needs besides: the X headers for its window watcher, CuteCom, and
# dbus-daemon for the private session bus of the programs it starts.
bash scripts/deps.sh libx11-dev cutecom dbus
cmake --preset release >/dev/null
cmake --build --preset release --target qx-bench qx-ctl-bench qx-zenk-rx qx-zenk-sim qx-zenk-ctl \
  qx-empty-window
status=0
build/release/bin/qx-bench "$@" || status=$?
build/release/bin/qx-ctl-bench || status=$?
exit "$status"
