#!/usr/bin/env bash
# Installs every Debian package the project builds, tests or runs with.
# Idempotent: does nothing when all are present.
set -euo pipefail
PACKAGES=(
  g++ cmake ninja-build python3 pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev
  libsqlite3-dev sqlite3
  unixodbc unixodbc-dev libsqliteodbc odbc-postgresql postgresql postgresql-server-dev-15 libpq-dev
  tcc libtcc-dev
  bison
  libssl-dev libexpat1-dev libgmp-dev
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=; [ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
