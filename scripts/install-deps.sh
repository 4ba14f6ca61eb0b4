#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the simulator and the tests need,
# and any further packages named as arguments.
set -euo pipefail
# xvfb and x11-utils: the dialog title test reads the window properties on a private X server.
# xdotool: scripts/bench_lp_chart_x11.sh sends the chart wheel and drag events under Xvfb.
# gdb: a test that hangs prints the stacks of its threads before it is stopped.
# dpkg-dev ... debootstrap: the Debian packages, their checks and the fresh-system proof.
# The logger: toml++, Qt HttpServer (needs WebSockets), Paho MQTT C++, libsystemd; its tests
# start the real servers: mosquitto (+ clients), prometheus/promtool, influxdb, curl.
packages=(cmake g++ make pkg-config qt6-base-dev qt6-serialport-dev qt6-charts-dev qt6-svg-dev
  libgl-dev libmodbus-dev xvfb x11-utils xdotool gdb
  dpkg-dev fakeroot file lintian appstream desktop-file-utils debootstrap
  libtomlplusplus-dev qt6-httpserver-dev qt6-websockets-dev libpaho-mqttpp-dev libpaho-mqtt-dev
  libsystemd-dev mosquitto mosquitto-clients prometheus influxdb curl bc "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi
