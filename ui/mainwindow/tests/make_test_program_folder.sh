#!/bin/sh
# make_test_program_folder.sh <program folder> <test program folder> <test services folder>
# Links every entry of the program folder into the test program folder, and
# puts the program-test copies of the service libraries in place of theirs.
set -e
source=$1 target=$2 services=$3
mkdir -p "$target"
for entry in "$source"/* "$source"/.[!.]*; do
    [ -e "$entry" ] || continue
    name=$(basename "$entry")
    [ -e "$services/$name" ] && continue
    ln -sfn "$entry" "$target/$name"
done
for library in "$services"/*.dll; do
    rm -f "$target/$(basename "$library")"
    cp "$library" "$target/"
done
