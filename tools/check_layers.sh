#!/usr/bin/env bash
# The layer check: every #include "..." in src/ must name a header of its own
# folder or of a folder its own may use. Prints file:line for each include
# that runs the wrong way and fails if there is one. The README's "Layers"
# list says the same in words; keep the two in step.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# folder -> the folders (besides itself) its files may include, lowest
# layers first. "pluginterfaces" is the VST 3 interface headers.
declare -A allowed=(
  [framework]=""
  [identity]="framework"
  [framework/vst3]="framework pluginterfaces"
  [framework/standalone]="framework"
  [framework/lv2]="framework"
  [framework/clap]="framework"
  [platform]=""
  [dsp]=""
  [settings]="platform"
  [programs]="framework platform"
  [core]="identity framework platform dsp settings programs"
  [graphics]="framework"
  [platform/cairo]="framework platform graphics"
  [platform/x11]="framework platform graphics platform/cairo"
  [editor]="framework identity platform dsp settings programs core graphics"
  [products/common]="identity framework platform core graphics platform/x11 editor"
  [products/vst3]="identity framework framework/vst3 pluginterfaces products/common"
  [products/player]="identity framework framework/standalone platform settings graphics platform/x11 editor products/common"
  [products/lv2]="identity framework framework/lv2 products/common"
  [products/clap]="identity framework framework/clap settings core products/common"
)

failed=0
while IFS= read -r file; do
  folder=$(dirname "${file#src/}")
  if [ -z "${allowed[$folder]+set}" ]; then
    echo "$file: folder src/$folder is missing from the layer table in $0"
    failed=1
    continue
  fi
  while IFS=: read -r line header; do
    case "$header" in
      */*) target=$(dirname "$header") ;;
      *) continue ;; # a file beside this one
    esac
    case "$target" in pluginterfaces/*) target=pluginterfaces ;; esac
    [ "$target" = "$folder" ] && continue
    ok=0
    for use in ${allowed[$folder]}; do
      if [ "$target" = "$use" ]; then
        ok=1
        break
      fi
    done
    if [ "$ok" -eq 0 ]; then
      echo "$file:$line: src/$folder may not include \"$header\" (src/$target)"
      failed=1
    fi
  done < <(awk '/^[[:space:]]*#[[:space:]]*include[[:space:]]*"/ {
    match($0, /"[^"]*"/)
    print FNR ":" substr($0, RSTART + 1, RLENGTH - 2)
  }' "$file")
done < <(git ls-files --cached --others --exclude-standard 'src/*.h' 'src/*.cpp')
exit "$failed"
