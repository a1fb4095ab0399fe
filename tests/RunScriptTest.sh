#!/usr/bin/env bash
# scripts/run builds the program and nothing else before it starts it: run on
# a stand-in project whose every other target fails to build, it must still
# start the program with the arguments given. Usage: RunScriptTest.sh SOURCE SCRATCH
set -euo pipefail
source=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/scripts"
cp "$source/scripts/run" "$scratch/scripts/run"
# The packages are the real script's business; here they are present.
printf '#!/bin/sh\nexit 0\n' >"$scratch/scripts/install-deps"
chmod +x "$scratch/scripts/install-deps"
cat >"$scratch/CMakeLists.txt" <<'END'
cmake_minimum_required(VERSION 3.25)
project(RunScriptStandIn C)
add_executable(duplora duplora.c)
# The tests and benchmarks: building them fails.
add_custom_target(tests_and_benchmarks ALL COMMAND ${CMAKE_COMMAND} -E false)
END
cat >"$scratch/duplora.c" <<'END'
#include <stdio.h>
int main(int argc, char** argv) { printf("started %s\n", argc > 1 ? argv[1] : "-"); return 0; }
END
output=$("$scratch/scripts/run" left.jpg 2>"$scratch/stderr") || {
  echo "scripts/run failed:"; cat "$scratch/stderr"; exit 1
}
last=$(printf '%s\n' "$output" | tail -1)
if [ "$last" != "started left.jpg" ]; then
  echo "expected the program to start with left.jpg, got: $last"
  exit 1
fi
echo "scripts/run built only the program and started it"
