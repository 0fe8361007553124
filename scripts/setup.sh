#!/usr/bin/env bash
# Installs what building, running and testing Zelvan need on Debian 12.
# Idempotent: only missing packages are installed.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config clang-format clang-tidy git
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libsqlite3-dev qt6-qpa-plugins libqt6svg6 libgl-dev
    libqt6sql6-psql libpq-dev postgresql
    libarchive-dev libpugixml-dev libxlsxwriter-dev python3-openpyxl libcurl4-openssl-dev libssl-dev python3-pyftpdlib openssl curl
    googletest libgtest-dev libbenchmark-dev
    fonts-dejavu-core qt6-translations-l10n
    librsvg2-bin dpkg-dev file lintian desktop-file-utils appstream man-db poppler-utils time
    xvfb xauth libreoffice-calc-nogui libreoffice-writer-nogui
    locales
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The users run the program under the Ukrainian locale, and so do the tests: generate it
# once (Debian ships only C.UTF-8 ready-made).
if ! locale -a 2>/dev/null | grep -qix 'uk_UA.utf8'; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo sed -i 's/^# *\(uk_UA.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^uk_UA.UTF-8 UTF-8' /etc/locale.gen || echo 'uk_UA.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen > /dev/null
    $sudo locale-gen > /dev/null
fi
