#!/usr/bin/env bash
# Installs what building and running need, when it is missing (Debian 12).
#   scripts/deps.sh          for scripts/run
#   scripts/deps.sh --test   also what the tests need to check the Debian package: lintian,
#                            dpkg-shlibdeps, man and bash-completion; a mosquitto broker and
#                            its clients, and openssl for the monitor's TLS test
set -euo pipefail
PACKAGES="qt6-base-dev qt6-serialport-dev qt6-svg-dev libqcustomplot-dev libqcustomplot2.1-qt6 libgtest-dev \
cmake g++ ninja-build xvfb xauth fonts-dejavu-core imagemagick \
desktop-file-utils appstream pybind11-dev python3-dev python3-numpy python3-pytest libmosquitto-dev pkg-config"
if [ "${1:-}" = "--test" ]; then
    PACKAGES="$PACKAGES lintian dpkg-dev man-db bash-completion mosquitto mosquitto-clients openssl"
fi
missing=()
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    echo "Installing: ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
