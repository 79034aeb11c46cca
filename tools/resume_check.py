#!/usr/bin/env python3
"""Checks that member coroutines resume only through ResumeGuard.

A member coroutine (QCoro::Task<...> Class::method(...)) of a class that can
be destroyed while it waits must declare `ResumeGuard <name>(this)` before
its first co_await, and the statement right after each co_await must be
`if (!<name> ...) co_return;` (or the await is the last statement of the
function, or a `co_return co_await ...`). A catch handler in such a
coroutine that does anything starts with the same check.

Classes that live as long as the process are listed in LONG_LIVED with the
reason; their coroutines are counted but not checked.

Usage: resume_check.py [--report] [root]
Exit status 1 when a coroutine breaks the rule.
"""

import os
import re
import sys

# Objects made once by the app graph and kept until the process ends.
LONG_LIVED = {
    # the app graph's models and services (made at start-up, never replaced)
    "UserModel": "root model, made by the app graph, lives until exit",
    "AccessModel": "root model, made by the app graph, lives until exit",
    "NodeModel": "root model, made by the app graph, lives until exit",
    "VpnModel": "root model, made by the app graph, lives until exit",
    "ApiService": "API client, registry singleton, lives until exit",
    "RemoteConfig": "static functions only (no object)",
    "AppRootState": "the mounted root, lives until exit",
    # not QObjects (no QPointer can watch them): process-wide, or values
    # that the awaiting caller keeps on its own frame
    "DecodeSlots": "not a QObject: one process-wide pool of decode slots",
    "ApiHostEffects": "not a QObject: process-wide host-list store of the API client",
    "StunClient": "not a QObject: a value the awaiting caller owns for the whole query",
    "RemoteLogService": "not a QObject: registry singleton, lives until exit",
    "KeychainSecretService": "not a QObject: the keychain back end, lives until exit",
    "KeychainFileStore": "not a QObject: the keychain back end, lives until exit",
    "MethodChannel": "not a QObject: a value the awaiting caller owns for the call",
    "ServiceRegistry": "not a QObject: the process-wide registry",
    "UrlLauncher": "not a QObject: the process-wide link launcher",
    "ShellDialogPresenter": "not a QObject: a function-static presenter, lives until exit",
    "AppShell": "not a QObject: the window's shell, made in main and kept until exit",
}


# Member coroutines meant to run on after their owner went, with reasons.
OUTLIVES_OWNER = {
    ("UpdateDialogBodyState", "downloadAndInstallUpdate"): "the download and hand-over outlive a closed "
    "dialog on purpose; after each await it touches the dialog only through its own QPointer checks",
}


def strip_code(text):
    """Blanks comments and string/char literals, keeping offsets and newlines."""
    out = list(text)
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            for k in range(i, j):
                out[k] = " "
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            for k in range(i, j):
                if out[k] != "\n":
                    out[k] = " "
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            end = n if end < 0 else end + len(m.group(1)) + 2
            for k in range(i + 1, end):
                if out[k] != "\n":
                    out[k] = " "
            i = end
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():
                i += 1  # digit separator
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            for k in range(i + 1, min(j, n)):
                out[k] = " "
            i = j + 1
        else:
            i += 1
    return "".join(out)


DEF = re.compile(r"QCoro::Task<[^;{}]*?>\s+((?:\w+::)*?)(\w+)::(\w+)\s*\(")


def matching(code, i, open_c, close_c):
    depth = 0
    for j in range(i, len(code)):
        if code[j] == open_c:
            depth += 1
        elif code[j] == close_c:
            depth -= 1
            if depth == 0:
                return j
    return -1


def statement_end(code, i):
    """Index of the ';' ending the statement at i (skipping nested parens/braces)."""
    depth = 0
    for j in range(i, len(code)):
        c = code[j]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth < 0:
                return -1
        elif c == ";" and depth == 0:
            return j
    return -1


def statement_start(code, i, lo):
    before = code[lo:i].rstrip()
    if re.search(r"\belse$", before):
        return i  # the body of an else without braces
    if before.endswith(")"):
        open_at = lo + len(before) - 1
        depth = 0
        while open_at >= lo:
            if code[open_at] == ")":
                depth += 1
            elif code[open_at] == "(":
                depth -= 1
                if depth == 0:
                    break
            open_at -= 1
        word = re.search(r"(\w+)\s*$", code[lo:open_at])
        if word and word.group(1) == "if":
            return i  # the body of an if without braces
        if word and word.group(1) in ("for", "while"):
            return lo + word.start(1)  # a loop body: reported, it needs braces and a check inside
    depth = 0
    j = i - 1
    while j >= lo:
        c = code[j]
        if c in ")]":
            depth += 1
        elif c in "([":
            if depth == 0:
                return j + 1
            depth -= 1
        elif c in ";{}" and depth == 0:
            return j + 1
        j -= 1
    return lo


LAMBDA = re.compile(r"\]\s*(?:\([^;{}]*?\))?[\s\w]*(?:->\s*[^;{}]*?)?\{")


def nested_lambdas(code, lo, hi):
    """Ranges of lambda bodies inside code[lo:hi]: their awaits are their own."""
    ranges = []
    for m in LAMBDA.finditer(code, lo, hi):
        open_at = m.end() - 1
        if any(a <= open_at < b for a, b in ranges):
            continue
        close = matching(code, open_at, "{", "}")
        if close > 0:
            ranges.append((open_at, close))
    return ranges


def own(positions, ranges):
    return [p for p in positions if not any(a < p < b for a, b in ranges)]


def own_awaits(code, body_open, body_close):
    ranges = nested_lambdas(code, body_open + 1, body_close)
    found = [m.start() for m in re.finditer(r"\bco_await\b", code[: body_close]) if m.start() > body_open]
    return own(found, ranges)


def own_catches(code, body_open, body_close):
    ranges = nested_lambdas(code, body_open + 1, body_close)
    found = [m for m in re.finditer(r"\bcatch\s*\(", code[:body_close]) if m.start() > body_open]
    return [m for m in found if own([m.start()], ranges)]


def line_of(code, i):
    return code.count("\n", 0, i) + 1


class Check:
    """Matches a statement `if (!guard ...) co_return;` or `if (!guard ...) { ...; co_return; }`."""

    def __init__(self, guard):
        self.head = re.compile(r"if\s*\(\s*!\s*" + re.escape(guard) + r"\b")

    def match(self, text):
        if not self.head.match(text):
            return False
        close = matching(text, text.find("("), "(", ")")
        if close < 0:
            return False
        after = text[close + 1 :].lstrip()
        if after.startswith("co_return"):
            end = after.find(";")
            # an else after it would belong to this check, not to the if the await was in
            return end > 0 and not re.match(r"else\b", after[end + 1 :].lstrip())
        if after.startswith("{"):
            end = matching(after, 0, "{", "}")
            return end > 0 and re.search(r"\bco_return\b[^;]*;\s*$", after[1:end]) is not None
        return False


def check_function(path, code, cls, name, body_open, body_close, guard_re, problems):
    body = code[body_open + 1 : body_close]
    awaits = own_awaits(code, body_open, body_close)
    if not awaits:
        return None
    guard = re.search(r"\bResumeGuard(?:<\w+>)?\s+(\w+)\s*[({]\s*this\s*[)}]", body)
    where = f"{path}:{line_of(code, body_open)} {cls}::{name}"
    if not guard:
        problems.append(f"{where}: awaits without a ResumeGuard on this")
        return False
    g = guard.group(1)
    if guard.start() + body_open + 1 > awaits[0]:
        problems.append(f"{where}: the ResumeGuard comes after the first co_await")
        return False
    check = Check(g)
    ok = True
    for a in awaits:
        start = statement_start(code, a, body_open + 1)
        head = code[start:a].strip()
        if re.match(r"while\s*\(\s*" + re.escape(g) + r"\s*&&", head):
            continue  # the loop checks its owner before each round
        if re.match(r"(if|while|for|switch)\b", head):
            problems.append(f"{path}:{line_of(code, a)} {cls}::{name}: co_await in a condition or a loop without braces")
            ok = False
            continue
        if head.startswith("co_return") or head.startswith("return"):
            continue
        end = statement_end(code, a)
        if end < 0 or end > body_close:
            problems.append(f"{path}:{line_of(code, a)} {cls}::{name}: cannot read the statement of this co_await")
            ok = False
            continue
        rest = code[end + 1 : body_close]
        if not rest.strip():
            continue  # the last statement: nothing of the owner is touched after it
        if check.match(rest.lstrip()) or re.match(r"co_return\s*(\{\s*\}|true|false|std::nullopt)?\s*;", rest.lstrip()):
            continue  # checked, or it ends touching nothing
        problems.append(f"{path}:{line_of(code, a)} {cls}::{name}: the next statement after co_await is not `if (!{g}) co_return;`")
        ok = False
    for m in own_catches(code, body_open, body_close):
        p = matching(code, m.end() - 1, "(", ")")
        if p < 0:
            continue
        brace = code.find("{", p)
        close = matching(code, brace, "{", "}")
        inner = code[brace + 1 : close].strip()
        if not inner or re.fullmatch(r"co_return[^;]*;", inner) or check.match(inner):
            continue
        problems.append(f"{path}:{line_of(code, brace)} {cls}::{name}: a catch handler acts before `if (!{g}) co_return;`")
        ok = False
    return ok


def static_members(root):
    """(class, method) of static member coroutines: they have no owner to guard."""
    found = set()
    for dirpath, _, files in os.walk(root):
        for f in files:
            if not f.endswith(".h"):
                continue
            with open(os.path.join(dirpath, f), encoding="utf-8") as fh:
                code = strip_code(fh.read())
            for c in re.finditer(r"\b(?:class|struct)\s+(\w+)\b[^;{]*\{", code):
                close = matching(code, c.end() - 1, "{", "}")
                for m in re.finditer(r"\bstatic\s+QCoro::Task<[^;{}]*?>\s+(\w+)\s*\(", code[c.end() : close]):
                    found.add((c.group(1), m.group(1)))
    return found


def main(argv):
    report = "--report" in argv
    args = [a for a in argv if not a.startswith("--")]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    problems = []
    guarded = 0
    awaits_total = 0
    long_lived = {}
    statics = static_members(root)
    for dirpath, _, files in sorted(os.walk(root)):
        for f in sorted(files):
            if not f.endswith(".cpp"):
                continue
            path = os.path.join(dirpath, f)
            with open(path, encoding="utf-8") as fh:
                code = strip_code(fh.read())
            for m in DEF.finditer(code):
                cls, name = m.group(2), m.group(3)
                paren = matching(code, m.end() - 1, "(", ")")
                if paren < 0:
                    continue
                tail = re.match(r"[\s\w&]*\{", code[paren + 1 :])
                if not tail:
                    continue  # a declaration or a call, not a definition
                body_open = paren + tail.end()
                body_close = matching(code, body_open, "{", "}")
                body = code[body_open + 1 : body_close]
                count = len(own_awaits(code, body_open, body_close))
                if count == 0:
                    continue
                rel = os.path.relpath(path, os.path.join(root, ".."))
                if (cls, name) in statics or (cls, name) in OUTLIVES_OWNER:
                    continue
                if cls in LONG_LIVED:
                    long_lived.setdefault(cls, []).append(name)
                    continue
                result = check_function(rel, code, cls, name, body_open, body_close, None, problems)
                if result:
                    guarded += 1
                    awaits_total += count
    for p in problems:
        print(p)
    if report or problems:
        print(f"{guarded} member coroutines guarded ({awaits_total} awaits), {len(problems)} problems")
        for cls, names in sorted(long_lived.items()):
            print(f"unguarded {cls} ({LONG_LIVED[cls]}): {len(names)} coroutines")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
