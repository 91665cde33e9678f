#!/usr/bin/env python3
"""Whole-command times taken in turn: every command once a round, ROUNDS rounds.

hyperfine runs all of one command's runs before the next command's, so on a
shared machine a change of load between them shows up as a ratio.  Taking
the commands in turn spreads such changes over all of them; use this for
the ratios of two builds or two inputs, hyperfine for a command's own time.

    bench/interleaved.py ROUNDS 'NAME=COMMAND ARGS...' ['NAME=COMMAND ...' ...]

Prints each command's median and its ratio to the first's.  Output is
discarded; the first three rounds are warm-up.
"""
import os
import shlex
import statistics
import sys
import time


def main():
    if len(sys.argv) < 3 or not sys.argv[1].isdigit():
        sys.exit(__doc__)
    rounds = int(sys.argv[1])
    commands = []
    for arg in sys.argv[2:]:
        name, _, line = arg.partition("=")
        commands.append((name, shlex.split(line)))
    times = {name: [] for name, _ in commands}
    null = os.open(os.devnull, os.O_WRONLY)
    actions = [(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
    for r in range(rounds + 3):
        for name, argv in commands:
            start = time.perf_counter()
            pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
            _, status = os.waitpid(pid, 0)
            if status != 0:
                sys.exit(f"interleaved.py: {name} failed ({status})")
            if r >= 3:
                times[name].append(time.perf_counter() - start)
    first = statistics.median(times[commands[0][0]])
    for name, _ in commands:
        m = statistics.median(times[name])
        print(f"{name:14s} {m * 1e3:8.1f} ms  {m / first:.3f}")


if __name__ == "__main__":
    main()
