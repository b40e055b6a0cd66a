#!/bin/sh
# Makes the README's pictures with the built lumvar and lumvar-preview.
#   doc/make-pictures.sh [BUILD_DIR]      (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
picture() {  # NAME TEXT [OPTION]...
  name=$1
  shift
  LUMVAR_PRINTER=$work/$name.prn "$build/lumvar" "$@" > /dev/null
  "$build/lumvar-preview" -r 300 -o "$root/doc/$name.png" "$work/$name.prn"
}
picture hello-epson HELLO
picture hello-hp HELLO /HP
picture hello-world-epson "HELLO WORLD"
picture hello-tall-epson --tall HELLO
picture hello-tall-hp --tall HELLO /HP
