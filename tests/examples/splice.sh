#!/bin/sh
# Writes WRAPPER to OUTPUT with its line "// @EXAMPLE@" replaced by the
# example of HEADER: the first run of lines indented under "//" in its
# opening comment, as they stand. #line directives keep the header's lines
# in what the compiler says of the example. NAMEs are paths in the tree.
# Usage: splice.sh HEADER HEADER_NAME WRAPPER WRAPPER_NAME OUTPUT
set -eu
awk -v header="$2" -v wrapper="$4" '
  FNR == NR {
    if (ended) next
    if ($0 ~ /^#pragma once/) ended = 1
    else if (substr($0, 1, 5) == "//   ") {
      if (!first) first = FNR
      example = example substr($0, 6) "\n"
    } else if (first) ended = 1
    next
  }
  $0 ~ /^ *\/\/ @EXAMPLE@$/ {
    spliced = 1
    printf "#line %d \"%s\"\n%s#line %d \"%s\"\n", first, header, example, FNR + 1, wrapper
    next
  }
  { print }
  END {
    if (!first) { print header ": no example in its opening comment" > "/dev/stderr"; exit 1 }
    if (!spliced) { print wrapper ": no line // @EXAMPLE@" > "/dev/stderr"; exit 1 }
  }
' "$1" "$3" >"$5.new"
mv "$5.new" "$5"
