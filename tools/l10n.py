#!/usr/bin/env python3
"""Adds or updates translation keys in lib/l10n/{en,zh_hans}.json, kept sorted.

    tools/l10n.py set KEY "English text" "中文文本"
    tools/l10n.py load FILE.json   # {"key": ["English", "中文"], ...}
    tools/l10n.py check            # both files hold the same keys

Several people may run it at once: the files are locked while rewritten.
"""
import fcntl
import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FILES = {"en": os.path.join(ROOT, "lib/l10n/en.json"),
         "zh_hans": os.path.join(ROOT, "lib/l10n/zh_hans.json")}


def read(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def write(path, data):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(dict(sorted(data.items())), f, ensure_ascii=False, indent=2)
        f.write("\n")
    os.replace(tmp, path)


def apply(entries):
    with open(os.path.join(ROOT, "lib/l10n/.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        en, zh = read(FILES["en"]), read(FILES["zh_hans"])
        for key, (en_text, zh_text) in entries.items():
            en[key] = en_text
            zh[key] = zh_text
        write(FILES["en"], en)
        write(FILES["zh_hans"], zh)


def main(argv):
    if len(argv) >= 2 and argv[1] == "set" and len(argv) == 5:
        apply({argv[2]: (argv[3], argv[4])})
    elif len(argv) == 3 and argv[1] == "load":
        with open(argv[2], encoding="utf-8") as f:
            apply({k: tuple(v) for k, v in json.load(f).items()})
    elif len(argv) == 2 and argv[1] == "check":
        en, zh = read(FILES["en"]), read(FILES["zh_hans"])
        diff = set(en) ^ set(zh)
        if diff:
            print("keys in one file only:", sorted(diff))
            return 1
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
