#!/usr/bin/env bash
# Installs what is needed, builds the Release configuration and runs the main job: Quillmap
# Studio on the bundled sample tree, or with the argument `viewer`, Quillmap Viewer on it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh" release
bash "$top/scripts/main-job.sh" "$top/build/release" "$@"
