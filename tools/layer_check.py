#!/usr/bin/env python3
"""Checks that every project include names its folder and respects the floors.

    tools/layer_check.py [--fix] [REPO]

Exits 1 and names each offending file and include; --fix rewrites bare
project includes to their full path first (nothing else is changed).
"""
import os
import re
import sys

FLOORS_TEXT = """The floors, from the bottom (a file includes its own floor and those below it):
  0  src/platform/     stand-ins for host facilities
  1  src/core/         app values, log, settings, records, translations
  2  src/api/          API client, discovery, remote configuration
  3  src/connection/ src/account/ src/store/ src/share/ src/content/
                       feature services; they may include one another's services
  4  src/shell/        shared UI: theme/, dialogs/, controls/, page/, routes/
  5  src/*/pages/      page states and views; a page never includes another
                       subsystem's page (pages reach each other by route name)
  6  src/app/          composition root; only src/app/ includes src/app/
A lower file that needs something from above takes a callback or an interface
that src/app/ wires. Includes are written from src/ ("api/api_service.h"); test
helpers from the repository root ("tests/support/task_wait.h")."""

FLOOR_OF_TOP = {
    "platform": 0,
    "core": 1,
    "api": 2,
    "connection": 3,
    "account": 3,
    "store": 3,
    "share": 3,
    "content": 3,
    "shell": 4,
    "app": 6,
}
PAGES_FLOOR = 5
SCANNED = ("src", "tests", "tools", "bench")
SOURCE_ENDINGS = (".h", ".cpp")
INCLUDE = re.compile(r'^(\s*#\s*include\s*)"([^"]+)"', re.MULTILINE)


def source_files(repo, top):
    for folder, dirs, files in os.walk(os.path.join(repo, top)):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS):
                yield os.path.relpath(os.path.join(folder, name), repo)


def floor_of(src_path):
    """src_path is relative to src/."""
    parts = src_path.split("/")
    if "pages" in parts[1:-1]:
        return PAGES_FLOOR
    return FLOOR_OF_TOP.get(parts[0])


def subsystem_of(src_path):
    return src_path.split("/")[0]


def main(argv):
    fix = "--fix" in argv
    args = [a for a in argv if a != "--fix"]
    repo = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))

    src_files = {p[len("src/"):] for p in source_files(repo, "src")}
    test_files = set(source_files(repo, "tests"))
    by_name = {}
    for p in src_files:
        by_name.setdefault(os.path.basename(p), []).append(("src", p))
    for p in test_files:
        by_name.setdefault(os.path.basename(p), []).append(("tests", p))

    problems = []
    for top in SCANNED:
        for path in source_files(repo, top):
            full = os.path.join(repo, path)
            with open(full, encoding="utf-8") as handle:
                text = handle.read()
            changed = False

            def rewrite(match):
                nonlocal changed
                head, include = match.group(1), match.group(2)
                if include in src_files or (include.startswith("tests/") and include in test_files):
                    return match.group(0)
                here = os.path.dirname(path)
                candidates = by_name.get(os.path.basename(include), [])
                # What the compiler would find: beside the file, else by name.
                local = os.path.normpath(os.path.join(here, include))
                chosen = None
                for kind, p in candidates:
                    if (kind == "src" and "src/" + p == local) or (kind == "tests" and p == local):
                        chosen = (kind, p)
                if chosen is None and len(candidates) == 1:
                    chosen = candidates[0]
                if chosen is None:
                    if candidates:
                        problems.append(f"{path}: include \"{include}\" is ambiguous; write its full path")
                    return match.group(0)  # not a project file (generated, system)
                if fix:
                    changed = True
                    return f'{head}"{chosen[1]}"'
                where = "src/" if chosen[0] == "src" else "the repository root"
                problems.append(f"{path}: include \"{include}\" is bare; write it from {where}: \"{chosen[1]}\"")
                return match.group(0)

            text = INCLUDE.sub(rewrite, text)
            if changed:
                with open(full, "w", encoding="utf-8") as handle:
                    handle.write(text)

            if top != "src":
                continue
            own = path[len("src/"):]
            own_floor = floor_of(own)
            for match in INCLUDE.finditer(text):
                include = match.group(2)
                if include not in src_files:
                    continue
                floor = floor_of(include)
                if own_floor is None or floor is None:
                    continue
                if include.startswith("app/") and not own.startswith("app/"):
                    problems.append(f"{path}: includes \"{include}\"; only src/app/ includes src/app/")
                elif floor > own_floor:
                    problems.append(
                        f"{path} (floor {own_floor}): includes \"{include}\" from floor {floor} above it")
                elif (
                    own_floor == PAGES_FLOOR
                    and floor == PAGES_FLOOR
                    and subsystem_of(include) != subsystem_of(own)
                ):
                    problems.append(f"{path}: includes another subsystem's page \"{include}\"")

    if problems:
        print("\n".join(problems))
        print()
        print(FLOORS_TEXT)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
