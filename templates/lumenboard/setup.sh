#!/bin/bash
# Setup script of the Lumenboard product: stores the display orientation and the SIM PIN,
# sets the clock and installs the device's packages. airlatch runs it with
# AIRLATCH_ORIENTATION and, on the LTE path, AIRLATCH_PIN set.
set -e
export DEBIAN_FRONTEND=noninteractive

# Public NTP pool used to set the clock before packages are fetched.
NTP_POOL="pool.ntp.org"

CONFIG_DIR="/etc/orvo-display"
ORIENTATION_FILE="/etc/orvo-display/orientation"
LTE_PIN_FILE="/etc/orvo-display/lte-pin"
LOG="/home/orvo-admin/airlatch-setup.log"
ORIENTATION="${AIRLATCH_ORIENTATION:-}"
PIN="${AIRLATCH_PIN:-}"

timestamp() { date -Iseconds 2>/dev/null || date; }

mkdir -p /home/orvo-admin
{ touch "$LOG" && chown orvo-admin:orvo-admin "$LOG"; } 2>/dev/null || true

# Everything from here on goes to the log as well as to our own output.
exec > >(tee -a "$LOG") 2> >(tee -a "$LOG" >&2)
trap 'echo "=== Lumenboard Setup beendet (Exit: $?) $(timestamp) ===" >> "$LOG"' EXIT

echo "=== $(timestamp) Lumenboard Setup gestartet ==="
echo "Lumenboard Setup Script wird ausgeführt..."

if [ ! -d "$CONFIG_DIR" ]; then
  mkdir -p "$CONFIG_DIR"
  chown orvo-admin:orvo-admin "$CONFIG_DIR" 2>/dev/null || true
  echo "Verzeichnis erstellt: $CONFIG_DIR"
fi

if [ -n "$ORIENTATION" ]; then
  if [ "$ORIENTATION" -ge 0 ] 2>/dev/null && [ "$ORIENTATION" -le 3 ] 2>/dev/null; then
    echo "Speichere Display-Ausrichtung: $ORIENTATION"
    printf '%s' "$ORIENTATION" > "$ORIENTATION_FILE"
    chown orvo-admin:orvo-admin "$ORIENTATION_FILE" 2>/dev/null || true
    echo "Display-Ausrichtung gespeichert in $ORIENTATION_FILE"
  else
    echo "Warnung: Ungültige Display-Ausrichtung: $ORIENTATION (muss 0-3 sein)"
  fi
fi

if [ -n "$PIN" ]; then
  echo "Speichere LTE-PIN nach $LTE_PIN_FILE"
  # Owner-only before the PIN goes in, also over an older file.
  (umask 077 && : > "$LTE_PIN_FILE")
  chmod 600 "$LTE_PIN_FILE"
  printf '%s' "$PIN" > "$LTE_PIN_FILE"
  chown orvo-admin:orvo-admin "$LTE_PIN_FILE" 2>/dev/null || true
  echo "LTE-PIN gespeichert (wird von orvo-display-lte gelesen)"
fi

# Wait (at most 240 s) for a package manager run that holds the lock.
DPKG_LOCK=""
for candidate in /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock; do
  if [ -e "$candidate" ]; then
    DPKG_LOCK="$candidate"
    break
  fi
done
if [ -n "$DPKG_LOCK" ]; then
  DPKG_WAIT=0
  while [ "$DPKG_WAIT" -lt 24 ] && ! flock -n -x "$DPKG_LOCK" true; do
    echo "Warte auf dpkg-Lock (${DPKG_WAIT}0 s)..."
    sleep 10
    DPKG_WAIT=$((DPKG_WAIT + 1))
  done
fi

# The device has no real-time clock; package signatures fail with a wrong time.
echo "Systemzeit vor Sync: $(timestamp)"
if command -v chronyd >/dev/null 2>&1; then
  if chronyd -q "server $NTP_POOL iburst" 2>/dev/null; then
    echo "Uhrzeit per chronyd gesetzt."
  fi
elif command -v sntp >/dev/null 2>&1; then
  if sntp -S "$NTP_POOL" 2>/dev/null; then
    echo "Uhrzeit per sntp gesetzt."
  fi
fi
systemctl start systemd-timesyncd 2>/dev/null || true
if command -v timedatectl >/dev/null 2>&1; then
  timedatectl set-ntp true || true
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    if timedatectl status 2>/dev/null | grep -q "synchronized: yes"; then
      echo "Systemzeit synchronisiert (NTP)."
      break
    fi
    sleep 3
  done
fi
echo "Systemzeit nach Sync: $(timestamp)"

# Drop package lists an earlier, failed update may have left.
find /var/lib/apt/lists -maxdepth 1 -type f -delete 2>/dev/null || true
apt-get update || true
sleep 5
apt-get update || true

echo "Installiere tpm2-tools, openssl und tpm2-openssl..."
apt-get install -y tpm2-tools openssl || true
apt-get install -y tpm2-openssl || true

echo "Installiere blankout..."
apt-get install -y blankout || true
echo "Installiere photo-carousel..."
apt-get install -y photo-carousel || true
echo "Installiere orvo-display-agent..."
apt-get install -y orvo-display-agent || true

if [ -n "$PIN" ]; then
  echo "Installiere orvo-display-lte (LTE ausgewählt)..."
  apt-get install -y orvo-display-lte || true
else
  echo "Überspringe orvo-display-lte (nur WLAN, kein LTE)."
fi

echo "Setup abgeschlossen!"
echo "=== Lumenboard Setup erfolgreich $(timestamp) ==="
exit 0
