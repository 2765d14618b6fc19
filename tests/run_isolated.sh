#!/bin/sh
# Runs one test program in namespaces of its own: a network that has only loopback, so a packet meant for any other
# address fails at once ("Network is unreachable") instead of leaving the machine, and a process list that holds only
# the test's own children, so a game elsewhere on the machine changes no result. --kill-child ends whatever the test
# left running when the test ends or is killed.
# Usage: tests/run_isolated.sh PROGRAM [ARGS...]
user=""
[ "$(id -u)" = 0 ] || user="--user --map-root-user"
# shellcheck disable=SC2086
exec unshare $user --net --pid --fork --kill-child --mount-proc -- \
  sh -c 'ip link set lo up && exec "$@"' run_isolated "$@"
