#!/usr/bin/env python3
"""Runs tools/layer_check.py over small trees and checks what it refuses."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "layer_check.py")


def tree(files):
    root = tempfile.mkdtemp()
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as handle:
            handle.write(text)
    return root


def run(root, *args):
    done = subprocess.run([sys.executable, CHECK, *args, root], capture_output=True, text=True)
    return done.returncode, done.stdout


def expect(condition, what):
    if not condition:
        print("FAILED:", what)
        sys.exit(1)


base = {
    "src/platform/clock.h": "",
    "src/core/user.h": '#include "platform/clock.h"\n',
    "src/api/api_service.h": '#include "core/user.h"\n',
    "src/connection/vpn_model.h": '#include "api/api_service.h"\n',
    "src/account/user_model.h": '#include "connection/vpn_model.h"\n',
    "src/shell/routes/route_table.h": '#include "account/user_model.h"\n',
    "src/connection/pages/nodes_page_state.h": '#include "shell/routes/route_table.h"\n',
    "src/account/pages/login_page_state.h": '#include "account/user_model.h"\n',
    "src/app/start_up.cpp": '#include "connection/pages/nodes_page_state.h"\n#include "app/start_up.h"\n',
    "src/app/start_up.h": "",
    "tests/support/task_wait.h": "",
    "tests/core/user_test.cpp": '#include "tests/support/task_wait.h"\n#include "app/start_up.h"\n#include "x.moc"\n',
}
code, out = run(tree(base))
expect(code == 0 and out == "", f"a tree that keeps the rules passes: {out}")

cases = [
    ("src/core/helpers.cpp", '#include "api/api_service.h"\n', "from floor 2 above it"),
    ("src/connection/node_model.cpp", '#include "shell/routes/route_table.h"\n', "from floor 4 above it"),
    ("src/shell/theme/app_theme.cpp", '#include "connection/pages/nodes_page_state.h"\n', "from floor 5 above it"),
    ("src/account/pages/x.cpp", '#include "connection/pages/nodes_page_state.h"\n', "another subsystem's page"),
    ("src/shell/pages/x.cpp", '#include "app/start_up.h"\n', "only src/app/ includes src/app/"),
    ("src/core/y.cpp", '#include "user.h"\n', 'is bare; write it from src/: "core/user.h"'),
    ("tests/core/z_test.cpp", '#include "task_wait.h"\n', '"tests/support/task_wait.h"'),
]
for path, text, message in cases:
    code, out = run(tree({**base, path: text}))
    expect(code == 1 and message in out and path in out, f"{path} is refused with '{message}': {out}")
    expect("The floors, from the bottom" in out, "the failure prints the floors")

root = tree({**base, "src/core/y.cpp": '#include "user.h"\n'})
code, _ = run(root, "--fix")
with open(os.path.join(root, "src/core/y.cpp")) as handle:
    expect(handle.read() == '#include "core/user.h"\n', "--fix writes the include from src/")
expect(run(root)[0] == 0, "the fixed tree passes")
print("layer check: all cases passed")
