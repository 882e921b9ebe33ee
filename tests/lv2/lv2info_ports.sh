#!/bin/sh
# lv2info_ports.sh LV2_PATH: Debian's lv2ls finds the one plug-in on the
# path, and lv2info lists its ports: 93 controls, MIDI in and thru, eight audio
# outputs in four stereo groups, scale points for the switches, 64 presets.
set -eu
uri=$(LV2_PATH=$1 lv2ls)
[ "$(echo "$uri" | wc -l)" -eq 1 ] && [ -n "$uri" ] || { echo "lv2ls found: $uri"; exit 1; }
out=$(LV2_PATH=$1 lv2info "$uri" 2>&1) || { echo "$out"; exit 1; }
fail() { echo "$out"; echo "FAILED: $1"; exit 1; }
count() { echo "$out" | grep -c "$1" || true; }
[ "$(count '^	Port [0-9]*:')" -eq 103 ] || fail "103 ports"
[ "$(count 'lv2core#ControlPort')" -eq 93 ] || fail "93 control ports"
[ "$(count 'atom#AtomPort')" -eq 2 ] || fail "two atom ports"
[ "$(count 'lv2core#AudioPort')" -eq 8 ] || fail "eight audio outputs"
for group in total synth brass strings; do
  [ "$(count "Group: *$uri#$group\$")" -eq 2 ] || fail "two ports in the $group group"
done
echo "$out" | grep -q 'port-groups#left' || fail "left and right designations"
echo "$out" | grep -q '0.0 = "Sawtooth"' || fail "scale points of the VCO 1 wave"
echo "$out" | grep -q 'Symbol: *vco_1_pw_pwm' || fail "symbol-safe names"
echo "$out" | grep -q 'lv2core#toggled' || fail "on/off switches are toggled"
echo "$out" | grep -q 'Required Features: http://lv2plug.in/ns/ext/urid#map' || fail "urid:map"
echo "$out" | grep -q 'lv2core#hardRTCapable' || fail "hard real-time capable"
echo "$out" | grep -q 'state#interface' || fail "the state interface"
presets=$(echo "$out" | sed -n '/^	Presets:/,/^$/p' | grep -c '^	         ' || true)
[ "$presets" -eq 64 ] || fail "64 presets (found $presets)"
echo "lv2info: 103 ports, 4 groups, 64 presets"
