#!/usr/bin/env bash
# Renders the map of the layers and rooms (docs/layers.dot) as docs/layers.svg, which
# ARCHITECTURE.md shows. Run it after changing the map.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v dot > /dev/null; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends graphviz
fi
dot -Tsvg docs/layers.dot -o docs/layers.svg
echo "docs/layers.svg"
