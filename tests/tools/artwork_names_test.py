#!/usr/bin/env python3
"""The artwork names each brand as the window does: every lockup source in
tools/artwork/svg carries the translation "app_name_<brand>" of its language,
and no name of another brand or spelling."""
import glob
import json
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
LANGS = ("en", "zh_hans")
BRANDS = ("korvinet", "tesmo")


def texts(lang):
    with open(os.path.join(ROOT, "lib", "l10n", lang + ".json"), encoding="utf-8") as f:
        return json.load(f)


def main():
    names = {}
    for lang in LANGS:
        t = texts(lang)
        for brand in BRANDS:
            key = "app_name_" + brand
            if key not in t:
                print(f"FAILED: lib/l10n/{lang}.json has no {key}")
                return 1
            names[(brand, lang)] = t[key]
    if len(set(names.values())) != len(names):
        print("FAILED: two brands or languages share a name:", names)
        return 1
    failures = []
    for brand in BRANDS:
        for kind in ("logo", "brand"):
            for lang in LANGS:
                path = os.path.join(ROOT, "tools", "artwork", "svg", "alias", brand, f"{kind}_{lang}.svg")
                with open(path, encoding="utf-8") as f:
                    words = re.findall(r">([^<>]+)</text>", f.read())
                if names[(brand, lang)] not in words:
                    failures.append(f"{path}: {words} lacks {names[(brand, lang)]!r}")
    # Every text of every picture: a brand name, if any, is one of the names.
    others = {"Korvinet", "KORVINET", "柯维加速", "TESMO"}
    for path in glob.glob(os.path.join(ROOT, "tools", "artwork", "svg", "**", "*.svg"), recursive=True):
        with open(path, encoding="utf-8") as f:
            for word in re.findall(r">([^<>]+)</text>", f.read()):
                if word in others:
                    failures.append(f"{path}: {word!r} is not the name the window shows")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
