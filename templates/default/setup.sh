#!/bin/bash
# Setup script of the neutral template: stores the display orientation and installs the
# device's own .deb packages found in the admin's home (the LTE package is left to the
# product template). airlatch runs it with AIRLATCH_ORIENTATION set.
set -e

CONFIG_DIR="/etc/orvo-display"
ORIENTATION_FILE="/etc/orvo-display/orientation"
DEB_DIR="/home/orvo-admin"
ORIENTATION="${AIRLATCH_ORIENTATION:-}"

echo "Default Setup Script wird ausgeführt..."

if [ ! -d "$CONFIG_DIR" ]; then
  mkdir -p "$CONFIG_DIR"
  chown orvo-admin:orvo-admin "$CONFIG_DIR" 2>/dev/null || true
  echo "Verzeichnis erstellt: $CONFIG_DIR"
fi

if [ -n "$ORIENTATION" ] && [ "$ORIENTATION" -ge 0 ] 2>/dev/null && [ "$ORIENTATION" -le 3 ] 2>/dev/null; then
  echo "Speichere Display-Ausrichtung: $ORIENTATION"
  printf '%s' "$ORIENTATION" > "$ORIENTATION_FILE"
  chown orvo-admin:orvo-admin "$ORIENTATION_FILE" 2>/dev/null || true
  echo "Display-Ausrichtung gespeichert in $ORIENTATION_FILE"
fi

if [ -d "$DEB_DIR" ]; then
  handed_to_dpkg=0
  for deb in "$DEB_DIR"/*.deb; do
    [ -f "$deb" ] || continue
    case "$(basename "$deb")" in
      orvo-display-lte_*) continue ;;
    esac
    echo "Installiere $deb..."
    dpkg -i "$deb" || true
    handed_to_dpkg=1
  done
  if [ "$handed_to_dpkg" -eq 1 ]; then
    apt-get install -f -y
    echo "Alle .deb-Pakete aus $DEB_DIR (ohne orvo-display-lte) verarbeitet."
  fi
fi

echo "Setup abgeschlossen!"
