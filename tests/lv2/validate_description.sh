#!/bin/sh
# validate_description.sh BUNDLE: the bundle's description is checked with
# sord_validate against the LV2 specifications and schemas Debian's lv2-dev
# installs; any error fails.
set -eu
bundle=$1
specs=/usr/lib/lv2
for s in atom buf-size core event instance-access log midi options parameters port-groups port-props presets \
  schemas state ui units urid; do
  [ -d "$specs/$s.lv2" ] || { echo "missing $specs/$s.lv2 (lv2-dev)"; exit 1; }
done
files=$(find "$specs/atom.lv2" "$specs/buf-size.lv2" "$specs/core.lv2" "$specs/event.lv2" \
  "$specs/instance-access.lv2" "$specs/log.lv2" "$specs/midi.lv2" "$specs/options.lv2" "$specs/parameters.lv2" \
  "$specs/port-groups.lv2" "$specs/port-props.lv2" "$specs/presets.lv2" "$specs/schemas.lv2" \
  "$specs/state.lv2" "$specs/ui.lv2" "$specs/units.lv2" "$specs/urid.lv2" \
  -name '*.ttl' ! -name manifest.ttl)
# shellcheck disable=SC2086
out=$(sord_validate $files "$bundle"/*.ttl 2>&1) || { echo "$out"; exit 1; }
echo "$out"
echo "$out" | grep -q '^Found 0 errors'
