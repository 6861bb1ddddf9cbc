#!/usr/bin/env bash
# Builds the Debian package tolvane_<version>_<arch>.deb: a Release build
# with Debian's hardening flags in build-package/, installed under /usr by
# CPack, then checked with lintian when it is installed. The package lands
# in build-package/; its path is printed last.
#   scripts/package.sh              build and check
#   TOLVANE_LINTIAN=0 scripts/package.sh   skip lintian
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

tolvane_install_packages file
dir=build-package
# The flags Debian builds its own packages with (fortified, read-only
# relocations, bind now), as lintian expects of a package's binaries.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
tolvane_build "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DTOLVANE_BUILD_TESTS=OFF -DTOLVANE_BUILD_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
rm -f "$dir"/tolvane_*.deb
(cd "$dir" && cpack)
deb=$(ls "$dir"/tolvane_*.deb)

if [ "${TOLVANE_LINTIAN:-1}" != "0" ]; then
    if command -v lintian >/dev/null; then
        # Errors fail the build; warnings are shown.
        lintian --fail-on error --info "$deb"
    else
        echo "lintian is not installed (apt-get install lintian); the package was not checked."
    fi
fi
echo "$deb"
