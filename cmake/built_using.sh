#!/bin/sh
# Usage: built_using.sh COMPILER [ARCHIVE...]
#
# Prints the Built-Using value of a static program that COMPILER links:
# "source (= version)" of each Debian package owning one of the archives,
# once each, sorted. The owners are looked up from the files the compiler
# links, so no release's compiler or C library version is named anywhere.
# An ARCHIVE without a slash is found where the compiler finds it. By
# default: the C library, the C++ library and the compiler runtime, and
# libbacktrace when the compiler has one (the stack trace links it then).
set -eu

[ $# -ge 1 ] || { echo "usage: $0 COMPILER [ARCHIVE...]" >&2; exit 2; }
compiler=$1
shift
if [ $# -eq 0 ]; then
  set -- libc.a libstdc++.a libgcc.a libgcc_eh.a
  case $("$compiler" -print-file-name=libbacktrace.a) in
    */*) set -- "$@" libbacktrace.a ;;
  esac
fi

owners=
for archive in "$@"; do
  case $archive in
    */*) file=$archive ;;
    *) file=$("$compiler" -print-file-name="$archive") ;;
  esac
  case $file in
    */*) ;;
    *) echo "$0: $compiler links no $archive" >&2; exit 1 ;;
  esac
  # The compiler's path climbs out of its own directory with "..", which
  # dpkg does not resolve; through a symbolic link only the resolved path
  # may be the one dpkg knows.
  owner=
  for path in "$(realpath -s -- "$file")" "$(realpath -- "$file")"; do
    owner=$(dpkg-query -S "$path" 2>/dev/null | grep -v '^diversion ' | sed 's/: \/.*//') || true
    [ -z "$owner" ] || break
  done
  [ -n "$owner" ] || { echo "$0: no Debian package owns $file" >&2; exit 1; }
  owners="$owners $(echo "$owner" | tr -d ,)"
done

# A cross compiler's own copy of a library (libc6-dev-arm64-cross
# 2.36-8cross1) is another source's build repackaged: the entry of its
# Built-Using with the same version (glibc (= 2.36-8)) names the source of
# the code itself, which is named as well.
tab=$(printf '\t')
# shellcheck disable=SC2086 # one package name per word
dpkg-query -W -f='${Version}\t${source:Package} (= ${source:Version})\t${Built-Using}\n' $owners |
  while IFS=$tab read -r version source built_using; do
    echo "$source"
    case $version in
      *cross[0-9]*)
        echo "$built_using" | tr , '\n' | sed 's/^ *//' | grep -F "(= ${version%cross*})" || true ;;
    esac
  done | sort -u | paste -s -d , | sed 's/,/, /g'
