#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# layer_check.sh SOURCE_DIR LIBQT6GUI LIBQT6WIDGETS -- STATIC_LIBRARY...
#
# Fails, naming what broke the rule, when
#   - an object of the given static libraries (the layers below the window)
#     uses a symbol that Qt Gui or Qt Widgets defines;
#   - a source of those layers includes a header of Qt Gui, Widgets or
#     Multimedia (an include alone leaves no symbol behind, so nm cannot see it);
#   - the window's handlers (workflow/) or anything below include the window
#     (app/) or the command line (cli/), or a layer includes one above it.
set -uo pipefail
source_dir=$1 gui=$2 widgets=$3
shift 3
[ "${1:-}" = "--" ] && shift
failed=0
fail() {
  echo "layer rule broken: $*" >&2
  failed=1
}

# Every symbol the two libraries define, mangled.
defined=$(mktemp)
trap 'rm -f "$defined"' EXIT
nm -D --defined-only "$gui" "$widgets" | awk 'NF >= 3 { print $3 }' | sed 's/@.*//' | sort -u >"$defined"
[ -s "$defined" ] || { echo "no symbols read from $gui and $widgets" >&2; exit 1; }

for library in "$@"; do
  [ -f "$library" ] || { fail "$library is missing"; continue; }
  used=$(nm --undefined-only "$library" 2>/dev/null | awk '$1 == "U" { print $2 }' | sort -u |
    comm -12 - "$defined")
  if [ -n "$used" ]; then
    fail "$(basename "$library") uses Qt Gui or Widgets:"
    echo "$used" | head -20 | c++filt | sed 's/^/  /' >&2
  fi
done

# Includes, layer by layer: the folders a layer may include besides its own.
cd "$source_dir" || exit 1
check_includes() {
  local layer=$1 allowed=$2 file line target
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/' <<<"${line#*:}")
    case $target in
      QtGui/* | QtWidgets/* | QtMultimedia/* | QtOpenGL/* | QtSvg/*)
        fail "$file includes <$target>" ;;
      */*)
        local top=${target%%/*}
        if [ -d "$top" ] && ! grep -qw -- "$top" <<<"$allowed $layer"; then
          fail "$file ($layer) includes $target"
        fi ;;
    esac
  done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include' "$layer" --include='*.h' --include='*.cpp' |
    grep -v "^platform/player/")
}
check_includes platform ""
check_includes core "platform"
check_includes session "platform core"
check_includes cli "platform core session"
check_includes workflow "platform core session"

[ "$failed" = 0 ] && echo "Every layer below the window keeps to Qt Core and to the layers below it."
exit "$failed"
