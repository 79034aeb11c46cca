#!/usr/bin/env python3
"""Writes cmake/startup-order.txt: the program's functions that a start runs.

Run a start under callgrind on a copy of the program without its (compressed)
debug sections, which valgrind cannot read, so it names functions from the
symbol table; then hand this the profile and that copy:

  objcopy --strip-debug build/korvinet /tmp/korvinet-symbols
  valgrind --tool=callgrind --demangle=no --dump-instr=no \\
      --callgrind-out-file=start.cg /tmp/korvinet-symbols --lang=en   # stop it after ~30 s
  bench/startup/startup_order.py start.cg /tmp/korvinet-symbols > cmake/startup-order.txt

The linker places the listed functions first, in the order they lie in the
profiled program, and the listed data likewise, so a start maps few pages of
the program.
"""
import re
import subprocess
import sys


def executed(profile, program):
    """Names of the program's functions that callgrind saw run."""
    objects, names, seen = {}, {}, set()
    current = called = None
    for line in open(profile, errors="replace"):
        match = re.match(r"^(ob|cob|fn|cfn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if not match:
            continue
        kind, ident, name = match.groups()
        if kind in ("ob", "cob"):
            if name:
                objects[ident] = name
            if kind == "ob":
                current, called = objects[ident], None
            else:
                called = objects[ident]
            continue
        if name:
            names[ident] = name
        owner = current if kind == "fn" else (called or current)
        if kind == "cfn":
            called = None
        if owner == program:
            # A function of several parts counts once, by its own name.
            seen.add(names[ident].split("'")[0])
    return seen


def main():
    profile, program = sys.argv[1], sys.argv[2]
    ran = executed(profile, program)
    out = subprocess.run(["nm", program], capture_output=True, text=True, check=True).stdout
    placed = []
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[1] in "tTwW" and parts[2] in ran:
            placed.append((int(parts[0], 16), parts[2]))
    for _, name in sorted(set(placed)):
        print(name)
    # The cold parts of those functions hold their exception landing pads,
    # which a start enters as its network attempts fail; callgrind does not
    # see code entered by the unwinder, so they follow the functions.
    ran_names = {name for _, name in placed}
    cold = []
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[1] in "tTwW" and parts[2].endswith(".cold") and parts[2][: -len(".cold")] in ran_names:
            cold.append((int(parts[0], 16), parts[2]))
    for _, name in sorted(set(cold)):
        print(name)
    # Data a start reads: the compiled views whose code ran, and the
    # meta-objects of every class, which the views' type registration reads.
    views = set(re.findall(r"_qt_qml_Korvinet_\w+?_qml", "\n".join(name for _, name in placed)))
    data = []
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) != 3 or parts[1] not in "rRdD":
            continue
        name = parts[2]
        if name.endswith("7qmlDataE") and any(view in name for view in views):
            data.append((0, name))
        elif ("qt_meta_stringdata" in name or "qt_meta_data" in name) and "qt_incomplete" not in name:
            data.append((1, name))
        elif "staticMetaObject" in name:
            data.append((2, name))
    for _, name in sorted(data):
        print(name)


if __name__ == "__main__":
    main()
