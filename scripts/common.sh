# Shared by run.sh and test.sh: make sure the Debian packages the build needs
# are there, then configure and build. Sourced, not run.

# What the build and the programs need; the SQL drivers hold the results
# register. Qt Charts draws the control charts of the window's "QC..."
# dialog; its CMake package needs Qt OpenGL's (libqt6opengl6-dev).
TOLVANE_PACKAGES="build-essential cmake ninja-build pkg-config qt6-base-dev \
qt6-serialport-dev qt6-svg-dev qt6-charts-dev libqt6opengl6-dev libftdi1-dev libgtest-dev libbenchmark-dev fonts-dejavu-core fonts-wine libxml2-utils locales \
libqt6sql6-sqlite libqt6sql6-psql"
# What only the tests need, so that ./run.sh never installs (and starts) a
# database server: postgresql serves the register's tests; file,
# desktop-file-utils and man-db make and check the Debian package (CPack
# finds binaries with file; the install test validates the desktop entry
# and reads the manual pages); time measures the peak memory of the
# register's commands at scale (bench/results/register_scale.sh).
TOLVANE_TEST_PACKAGES="postgresql file desktop-file-utils man-db time"

tolvane_missing_packages() {
    local missing="" p
    for p in $TOLVANE_PACKAGES "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing="$missing $p"
    done
    echo "$missing"
}

# Installs what is missing when we are root; otherwise says what to run.
tolvane_install_packages() {
    local missing
    missing=$(tolvane_missing_packages "$@")
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing missing packages:$missing"
        apt-get update -q || return 1
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing || return 1
    else
        echo "Missing packages. Install them with:"
        echo "  sudo apt-get install$missing"
        return 1
    fi
}

# Configures and builds into $1 with the extra CMake arguments that follow.
tolvane_build() {
    local dir="$1"; shift
    cmake -S . -B "$dir" -G Ninja "$@" || return 1
    cmake --build "$dir" || return 1
}
