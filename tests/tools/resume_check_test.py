#!/usr/bin/env python3
"""Runs tools/resume_check.py over one-file trees: which coroutines it refuses."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "resume_check.py")

HEADER = "class Page : public QObject { Q_OBJECT public: static QCoro::Task<> ping(); };\n"

# (what, body of Page::load, refused)
CASES = [
    ("no await", "{ co_return; }", False),
    ("guard and check", "{ const ResumeGuard self(this); co_await a(); if (!self) co_return; m_x = 1; }", False),
    ("check in an or", "{ const ResumeGuard self(this); const bool ok = co_await a(); if (!self || !ok) co_return; m_x = 1; }", False),
    ("check with a block", "{ const ResumeGuard self(this); co_await a(); if (!self) { log(); co_return; } m_x = 1; }", False),
    ("last statement", "{ const ResumeGuard self(this); m_x = 1; co_await a(); }", False),
    ("plain return after", "{ const ResumeGuard self(this); if (m_x) { co_await a(); co_return; } m_x = 1; }", False),
    ("member returned after", "{ const ResumeGuard self(this); co_await a(); co_return m_x; }", True),
    ("returned await", "{ const ResumeGuard self(this); co_return co_await a(); }", False),
    ("braceless if body", "{ const ResumeGuard self(this); if (m_x) co_await a(); if (!self) co_return; m_x = 1; }", False),
    ("check splitting an if from its else", "{ const ResumeGuard self(this); if (m_x) co_await a(); if (!self) co_return; else m_y = 2; }", True),
    ("await before an else", "{ const ResumeGuard self(this); if (m_x) co_await a(); else m_y = 2; m_x = 1; }", True),
    ("guarded loop", "{ const ResumeGuard self(this); while (self && m_x) co_await a(); }", False),
    ("await in a lambda of its own", "{ auto f = [](QPointer<Page> p) -> QCoro::Task<> { co_await a(); if (p) p->x(); }; co_return; }", False),
    ("no guard", "{ co_await a(); m_x = 1; }", True),
    ("plain QPointer", "{ QPointer<Page> self(this); co_await a(); if (!self) co_return; m_x = 1; }", True),
    ("guard after the await", "{ co_await a(); const ResumeGuard self(this); if (!self) co_return; }", True),
    ("member read before the check", "{ const ResumeGuard self(this); co_await a(); m_y = 2; if (!self) co_return; }", True),
    ("positive check", "{ const ResumeGuard self(this); co_await a(); if (self) m_x = 1; m_y = 2; }", True),
    ("await in a condition", "{ const ResumeGuard self(this); if (co_await a()) m_x = 1; }", True),
    ("loop without braces", "{ const ResumeGuard self(this); for (auto &t : m_tasks) co_await t; m_x = 1; }", True),
    ("catch acting first", "{ const ResumeGuard self(this); try { co_await a(); if (!self) co_return; } catch (...) { m_x = 1; } }", True),
    ("catch checking first", "{ const ResumeGuard self(this); try { co_await a(); if (!self) co_return; } catch (...) { if (!self) co_return; m_x = 1; } }", False),
]


def run(body, cls="Page", method="load"):
    root = tempfile.mkdtemp()
    os.makedirs(os.path.join(root, "src", "x"))
    with open(os.path.join(root, "src", "x", "page.h"), "w") as f:
        f.write(HEADER)
    with open(os.path.join(root, "src", "x", "page.cpp"), "w") as f:
        f.write('#include "x/page.h"\n\nQCoro::Task<> ' + cls + "::" + method + "()\n" + body + "\n")
    done = subprocess.run([sys.executable, CHECK, os.path.join(root, "src")], capture_output=True, text=True)
    return done.returncode, done.stdout


failed = False
for what, body, refused in CASES:
    code, out = run(body)
    if (code != 0) != refused:
        print(f"FAILED: {what}: exit {code}\n{out}")
        failed = True
# A static member has no owner; a long-lived class is counted, not checked.
code, out = run("{ co_await a(); m_x = 1; }", method="ping")
if code != 0:
    print("FAILED: a static member coroutine was checked\n" + out)
    failed = True
code, out = run("{ co_await a(); m_x = 1; }", cls="UserModel")
if code != 0:
    print("FAILED: a long-lived class was checked\n" + out)
    failed = True
sys.exit(1 if failed else 0)
