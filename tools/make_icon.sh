#!/usr/bin/env bash
# Renders the window icon from its SVG source (needs rsvg-convert, Debian
# package librsvg2-bin). The PNG is committed; the build does not run this.
set -euo pipefail
cd "$(dirname "$0")/.."
rsvg-convert --width 256 --height 256 --format png app/icons/icon.svg --output app/icons/icon.png
