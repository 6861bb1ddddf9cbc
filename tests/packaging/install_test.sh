#!/usr/bin/env bash
# Makes the Debian package from a built tree, installs it and runs the
# installed programs from their installed paths.
#
#   install_test.sh BUILD_DIR
#
# As root, on a machine without a tolvane package of its own, the package
# is installed with dpkg and purged afterwards, whatever happened; otherwise
# (not root, or a tolvane package already installed, which is left alone)
# it is unpacked into a throwaway root and run from there.
# TOLVANE_INSTALL_TEST_ROOT=unpack chooses the throwaway root in any case.
set -euo pipefail

build=$(cd "$1" && pwd)
work=$(mktemp -d)
installed=""
cleanup() {
    if [ -n "$installed" ]; then
        dpkg --purge tolvane >/dev/null || echo "could not purge the tolvane package" >&2
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack could not make the package"; }
deb=$(find "$work/out" -maxdepth 1 -name 'tolvane_*.deb' | head -n 1)
[ -n "$deb" ] || fail "cpack made no tolvane_*.deb"
echo "package: $(basename "$deb")"

# dpkg takes one caller at a time; another install on this machine (apt,
# or a second build's test) may hold its lock for a while.
dpkg_install() {
    local try
    for try in $(seq 1 30); do
        if dpkg -i "$1" >"$work/dpkg.log" 2>&1; then
            return 0
        fi
        grep -q "lock" "$work/dpkg.log" || break
        sleep 2
    done
    cat "$work/dpkg.log" >&2
    return 1
}

# What the package holds, unpacked; also the throwaway root.
contents="$work/root"
dpkg-deb -x "$deb" "$contents" || fail "dpkg-deb -x"
usr="$contents/usr"
if [ "$(id -u)" -eq 0 ] && [ "${TOLVANE_INSTALL_TEST_ROOT:-}" != "unpack" ] &&
    ! dpkg-query -W -f='${Status}' tolvane 2>/dev/null | grep -q "ok installed"; then
    installed=yes
    dpkg_install "$deb" || fail "dpkg -i"
    dpkg-query -W -f='${Status}' tolvane | grep -q "install ok installed" || fail "tolvane is not installed after dpkg -i"
    usr=/usr
    echo "installed with dpkg"
else
    echo "unpacked into a throwaway root"
fi

# Nothing outside the usual places.
usual='^\./(usr/((bin|share/(applications|icons|doc|man)|lib/udev/rules\.d|lib/systemd/system|lib/sysusers\.d)(/.*)?|share/|lib/|lib/udev/|lib/systemd/)?)?$'
outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v -E "$usual" || true)
[ -z "$outside" ] || fail "files outside the usual places: $outside"

for file in bin/tolvane bin/tolvane-cli bin/tolvane-sim share/applications/tolvane.desktop \
    share/icons/hicolor/scalable/apps/tolvane.svg share/icons/hicolor/48x48/apps/tolvane.png \
    share/icons/hicolor/256x256/apps/tolvane.png lib/udev/rules.d/60-tolvane.rules \
    share/doc/tolvane/README.md share/doc/tolvane/copyright share/doc/tolvane/detection_limits.md \
    share/man/man1/tolvane.1.gz share/man/man1/tolvane-cli.1.gz share/man/man1/tolvane-sim.1.gz \
    lib/systemd/system/tolvane-monitor@.service lib/sysusers.d/tolvane.conf \
    share/doc/tolvane/examples/station.conf; do
    [ -f "$contents/usr/$file" ] || fail "not in the package: /usr/$file"
done
# dpkg may be told to leave out documentation (path-exclude), so only the
# programs, the desktop entry and the rule must be there once installed.
for file in bin/tolvane bin/tolvane-cli bin/tolvane-sim share/applications/tolvane.desktop \
    lib/udev/rules.d/60-tolvane.rules; do
    [ -f "$usr/$file" ] || fail "not installed: $usr/$file"
done

export QT_QPA_PLATFORM=offscreen
cd "$work"

# Every program states the same version, and it is the one the build made.
version=$("$usr/bin/tolvane-cli" --version) || fail "tolvane-cli --version"
echo "$version"
[[ "$version" =~ ^tolvane-cli\ [0-9]+(\.[0-9]+)+(\+git\.[0-9a-f]{7,}(\.modified)?)?$ ]] ||
    fail "tolvane-cli --version printed \"$version\""
number=${version#tolvane-cli }
[ "$("$usr/bin/tolvane" --version)" = "tolvane $number" ] || fail "tolvane --version differs from tolvane-cli"
[ "$("$usr/bin/tolvane-sim" --version)" = "tolvane-sim $number" ] || fail "tolvane-sim --version differs from tolvane-cli"

"$usr/bin/tolvane" --help >help.txt || fail "tolvane --help"
grep -q -- "--simulate" help.txt || fail "tolvane --help does not list --simulate"
"$usr/bin/tolvane-sim" --help >/dev/null || fail "tolvane-sim --help"

# The installed tool measures, and its N42 export names the same version.
"$usr/bin/tolvane-cli" simulate --scene sample --preset 600 --seed 3 -o sample.dat || fail "tolvane-cli simulate"
"$usr/bin/tolvane-cli" info sample.dat | grep -q "^channels: 2048$" || fail "tolvane-cli info of the simulated spectrum"
"$usr/bin/tolvane-cli" convert sample.dat --to n42 -o sample.n42 || fail "tolvane-cli convert"
grep -q "<RadInstrumentComponentVersion>$number</RadInstrumentComponentVersion>" sample.n42 ||
    fail "the N42 export does not name version $number"

desktop-file-validate "$usr/share/applications/tolvane.desktop" || fail "desktop-file-validate"

for page in tolvane tolvane-cli tolvane-sim; do
    gzip -t "$contents/usr/share/man/man1/$page.1.gz" || fail "$page.1.gz is no gzip file"
    if command -v man >/dev/null; then
        text=$(MANWIDTH=80 man -l "$contents/usr/share/man/man1/$page.1.gz" 2>man-warnings.txt) || fail "man -l $page.1.gz"
        [ ! -s man-warnings.txt ] || { cat man-warnings.txt >&2; fail "man -l $page.1.gz warned"; }
        for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
            grep -q "^$section" <<<"$text" || fail "$page(1) has no $section section"
        done
    fi
done
if [ -n "$installed" ] && [ -f /usr/share/man/man1/tolvane-cli.1.gz ] && command -v man >/dev/null; then
    man -w tolvane-cli | grep -q "^/usr/share/man/man1/tolvane-cli.1.gz$" || fail "man does not find tolvane-cli(1)"
fi

# The monitoring station's service: its unit checked by systemd, and the
# example configuration read by the installed program.
unit="$contents/usr/lib/systemd/system/tolvane-monitor@.service"
if command -v systemd-analyze >/dev/null; then
    mkdir -p units
    # An instance, as systemd would load it; the programs where this test
    # has them (the throwaway root when unpacked).
    sed "s|/usr/bin/tolvane-cli|$usr/bin/tolvane-cli|" "$unit" >"units/tolvane-monitor@install-test.service"
    systemd-analyze verify --man=no "units/tolvane-monitor@install-test.service" >verify.txt 2>&1 ||
        { cat verify.txt >&2; fail "systemd-analyze verify tolvane-monitor@.service"; }
    [ ! -s verify.txt ] || { cat verify.txt >&2; fail "systemd-analyze verify warned about tolvane-monitor@.service"; }
    echo "tolvane-monitor@.service passes systemd-analyze verify"
else
    echo "skipped: systemd-analyze verify (systemd-analyze is not installed here)"
fi
"$usr/bin/tolvane-cli" simulate --scene background --preset 3600 --seed 4 -o background.dat || fail "tolvane-cli simulate"
sed -e "s|^background = .*|background = $PWD/background.dat|" -e "s|^out = .*|out = $PWD/spectra|" \
    -e "s|^# simulate = sample|simulate = sample|" -e "s|^json|results = none|" \
    "$contents/usr/share/doc/tolvane/examples/station.conf" >station.conf
"$usr/bin/tolvane-cli" monitor --config station.conf >monitor.out 2>monitor.err &
monitor=$!
sleep 3
kill -TERM "$monitor"
wait "$monitor" || { cat monitor.err >&2; fail "tolvane-cli monitor --config with the example configuration"; }
grep -q "the station\|monitoring in intervals of 600.0 s" monitor.err ||
    { cat monitor.err >&2; fail "the example configuration did not start a station"; }
if [ -n "$installed" ] && [ -d /run/systemd/system ]; then
    getent passwd tolvane >/dev/null || fail "the package made no user tolvane"
    mkdir -p /var/lib/tolvane/install-test
    cp background.dat /var/lib/tolvane/install-test/background.dat
    sed -e "s|$PWD/background.dat|/var/lib/tolvane/install-test/background.dat|" \
        -e "s|$PWD/spectra|/var/lib/tolvane/install-test/spectra|" station.conf >/etc/tolvane/install-test.conf
    chown -R tolvane:tolvane /var/lib/tolvane/install-test
    systemctl start tolvane-monitor@install-test || fail "systemctl start tolvane-monitor@install-test"
    sleep 5
    systemctl is-active --quiet tolvane-monitor@install-test || fail "tolvane-monitor@install-test is not running"
    systemctl stop tolvane-monitor@install-test
    rm -f /etc/tolvane/install-test.conf
    rm -rf /var/lib/tolvane/install-test
    echo "tolvane-monitor@install-test ran as a service"
else
    echo "skipped: starting tolvane-monitor@ as a service (systemd does not run here, or the package is only unpacked)"
fi

echo "installed package works"
