#!/bin/sh
# Writes the installer's lists of the installed folder's files: FILES.nsh
# (SetOutPath and File lines) and REMOVE.nsh (Delete lines, then the folders
# deepest first), so the uninstaller removes exactly what was installed and
# never a file the user put there.
#   file-lists.sh FOLDER FILES.nsh REMOVE.nsh
set -eu
folder=$1 files=$2 remove=$3
winpath() { printf '%s' "$1" | tr / '\\'; }
: >"$files"
: >"$remove"
(cd "$folder" && find . -type d | sort) | while read -r dir; do
  rel=${dir#./}
  [ "$rel" = . ] && rel=
  out='$INSTDIR'${rel:+\\$(winpath "$rel")}
  printf 'SetOutPath "%s"\n' "$out" >>"$files"
  (cd "$folder/$dir" && find . -maxdepth 1 -type f | sort) | while read -r f; do
    name=${f#./}
    printf 'File "%s"\n' "$folder/${rel:+$rel/}$name" >>"$files"
    printf 'Delete "%s\\%s"\n' "$out" "$name" >>"$remove"
  done
done
printf 'SetOutPath "$INSTDIR"\n' >>"$files"
(cd "$folder" && find . -mindepth 1 -type d | sort -r) | while read -r dir; do
  printf 'RMDir "$INSTDIR\\%s"\n' "$(winpath "${dir#./}")" >>"$remove"
done
