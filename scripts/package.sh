#!/usr/bin/env bash
# Builds the Debian package of Zelvan in Release and checks it with lintian:
#   build-package/zelvan_<version>_amd64.deb
# lintian's errors fail the script; its warnings are printed (the README says why
# the remaining ones stay).
set -euo pipefail
cd "$(dirname "$0")/.."
export LANG="${LANG:-C.UTF-8}"

bash scripts/setup.sh
# Debian's hardening flags, as a package built by Debian's own tools would have them.
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVAN_BUILD_TESTS=OFF > /dev/null
cmake --build build-package --parallel
(cd build-package && rm -f zelvan_*.deb && cpack -G DEB > /dev/null)
deb=$(ls build-package/zelvan_*_amd64.deb)
echo "Пакет: $deb"
lintian --fail-on error --suppress-tags-from-file scripts/lintian-accepted "$deb"
