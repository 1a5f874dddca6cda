#!/usr/bin/env python3
"""Checks that every library reaches another only through its public headers.

usage: check_layering.py SOURCE_ROOT [GENERATED_INCLUDE_DIR...]
       check_layering.py --self-test

Each library has its own folder and a public header folder inside it (see LIBRARIES). A source
file of a library may include its own headers (beside it or from its folder), the shared fixed
layouts of include/, the generated headers, and the public headers of the libraries it is built
on. Any other include that lands in another library's folder, or names a path below another
library's folder, is reported; so is an include of a public header of a library that the
including library is not built on. Every name of a library's export lists (exports/*.txt)
must be declared in its public headers (or, for data with a fixed layout, in include/rt/); the
generated public headers are read from the GENERATED_INCLUDE_DIRs. Every source file of a
library must be listed in its folder's CMakeLists.txt. The exit status is 1 when something is
reported.
"""
import os
import re
import shutil
import sys
import tempfile

# name: (folder, public header folder, libraries it is built on)
LIBRARIES = {
    "VELMAR": ("platform", "platform/include", []),
    "ZARSTART": ("core/startup", "core/startup/include", ["RBCORE", "VELMAR"]),
    "RBCORE": ("core", "core/include", ["ZARSTART", "VELMAR"]),
    "RBMATH": ("math", "math/include", ["ZARSTART", "RBCORE", "VELMAR"]),
    "PLRTLIB": ("plrt", "plrt/include", ["ZARSTART", "RBCORE", "RBMATH", "VELMAR"]),
    "PLDEBUG": ("debug", "debug/include", ["ZARSTART", "RBCORE", "RBMATH", "PLRTLIB", "VELMAR"]),
    # The modules that the libraries load by name use the public headers as compiled code does.
    "outside": ("outside", "outside/include", ["ZARSTART", "RBCORE", "RBMATH", "PLRTLIB", "VELMAR"]),
}
# The libraries whose CMakeLists.txt names every source (the outside modules are one folder each).
LISTED = ["VELMAR", "ZARSTART", "RBCORE", "RBMATH", "PLRTLIB", "PLDEBUG"]
SHARED = "include"
# Headers that the build generates, by the library whose public interface they belong to.
GENERATED_PUBLIC = {"rbcore/ctval.h": "RBCORE", "rbmath/entries.h": "RBMATH",
                    "rbmath/function_names.inc": "RBMATH"}
GENERATED_PRIVATE = {"RBMATH": {"math_kernels.h", "kernel_constants.inc", "hardware_fixups.inc",
                                "math_tables.inc", "extra_precision_tables.inc"},
                     "PLDEBUG": {"command_tables.h"}}
SOURCE = re.compile(r"\.(c|cpp|h|inc|S)$")
INCLUDE = re.compile(r'^\s*(?:#\s*include|\.include)\s+"([^"]+)"', re.M)


def owner(rel):
    """The library whose folder holds the path (the innermost folder wins)."""
    best = None
    for name, (folder, _, _) in LIBRARIES.items():
        if rel == folder or rel.startswith(folder + "/"):
            if best is None or len(folder) > len(LIBRARIES[best][0]):
                best = name
    return best


def is_public(rel, name):
    public = LIBRARIES[name][1]
    return rel.startswith(public + "/")


def check(root):
    problems = []
    for name, (folder, _, deps) in LIBRARIES.items():
        base = os.path.join(root, folder)
        for dirpath, _, files in os.walk(base):
            for fn in sorted(files):
                if not SOURCE.search(fn):
                    continue
                path = os.path.join(dirpath, fn)
                rel = os.path.relpath(path, root)
                if owner(rel) != name:
                    continue
                text = open(path, encoding="utf-8", errors="replace").read()
                for lineno, inc in ((text.count("\n", 0, m.start()) + 1, m.group(1))
                                    for m in INCLUDE.finditer(text)):
                    why = judge(root, name, deps, rel, inc)
                    if why:
                        problems.append(f"{rel}:{lineno}: includes \"{inc}\": {why}")
    return problems


def declared_exports(root, generated):
    """Exported names without a declaration in their library's public headers."""
    problems = []
    for name, (folder, public, _) in LIBRARIES.items():
        exports = os.path.join(root, folder, "exports")
        if not os.path.isdir(exports):
            continue
        text = ""
        for base in [os.path.join(root, public), os.path.join(root, SHARED)] + list(generated):
            for dirpath, _, files in os.walk(base):
                for fn in files:
                    if SOURCE.search(fn):
                        text += open(os.path.join(dirpath, fn), encoding="utf-8", errors="replace").read()
        text = re.sub(r"//[^\n]*", "", text)
        for fn in sorted(os.listdir(exports)):
            if not fn.endswith(".txt"):
                continue
            for raw in open(os.path.join(exports, fn), encoding="utf-8"):
                export = raw.split("#")[0].strip()
                if export and not re.search(r"\b" + re.escape(export) + r"\s*[(\[;]", text):
                    problems.append(f"{folder}/exports/{fn}: {export} has no declaration in {public}/")
    return problems


def unlisted_sources(root):
    """Source files of a library that its CMakeLists.txt does not name (the build lists every
    source; nothing is globbed)."""
    problems = []
    for name in LISTED:
        folder = LIBRARIES[name][0]
        lists = os.path.join(root, folder, "CMakeLists.txt")
        if not os.path.isfile(lists):
            continue
        text = open(lists, encoding="utf-8").read()
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for fn in sorted(files):
                if not re.search(r"\.(c|cpp|S)$", fn):
                    continue
                rel = os.path.relpath(os.path.join(dirpath, fn), root)
                if owner(rel) != name:
                    continue
                local = os.path.relpath(rel, folder)
                if not re.search(r"(^|[\s(\"/])" + re.escape(local) + r"($|[\s)\"])", text, re.M):
                    problems.append(f"{rel}: not listed in {folder}/CMakeLists.txt")
    return problems


def judge(root, name, deps, rel, inc):
    # Found beside the including file, or from the library's own folder: it must stay inside.
    here = os.path.dirname(rel)
    for base in (here, LIBRARIES[name][0]):
        target = os.path.normpath(os.path.join(base, inc))
        if os.path.isfile(os.path.join(root, target)):
            lib = owner(target)
            if lib == name:
                return None
            if lib is None:
                return "reaches outside the libraries' folders"
            if is_public(target, lib):
                return f"reaches {lib}'s public header by its path; include it by its name"
            return f"reaches an internal header of {lib}"
    if os.path.isfile(os.path.join(root, SHARED, inc)):
        return None
    if inc in GENERATED_PUBLIC:
        lib = GENERATED_PUBLIC[inc]
        return None if lib == name or lib in deps else f"uses {lib}, which {name} is not built on"
    if inc in GENERATED_PRIVATE.get(name, ()):
        return None
    for lib, (folder, public, _) in LIBRARIES.items():
        if os.path.isfile(os.path.join(root, public, inc)):
            if lib == name or lib in deps:
                return None
            return f"uses {lib}, which {name} is not built on"
    for lib, (folder, _, _) in LIBRARIES.items():
        if lib != name and os.path.isfile(os.path.join(root, folder, inc)):
            return f"reaches an internal header of {lib}"
    target = os.path.normpath(inc)
    lib = owner(target)
    if lib and os.path.isfile(os.path.join(root, target)):
        return f"reaches an internal header of {lib} through the source root"
    if lib:
        return f"names a path in the folder of {lib}"
    return "not found"


def self_test():
    """Plants each kind of violation in a small tree and checks that it is reported, and that
    the same tree without it passes."""
    clean = {
        "include/rt/abi.h": "",
        "platform/include/velmar/thread.h": "",
        "platform/velmar/futex.h": "",
        "platform/velmar/thread.cpp": '#include "velmar/thread.h"\n#include "futex.h"\n',
        "core/include/rbcore/services.h": '#include "rt/abi.h"\nvoid ZARSGL(int* token);\n',
        "core/exports/conditions.txt": "# signalling\nZARSGL\n",
        "core/conditions/dispatch.h": '#include "internal.h"\n',
        "core/internal.h": "",
        "core/conditions/dispatch.cpp": '#include "conditions/dispatch.h"\n#include "velmar/thread.h"\n',
        "core/startup/include/zarstart/catchall.inc": "",
        "plrt/control/handler.cpp": '#include "rbcore/services.h"\n#include "rbcore/ctval.h"\n',
        "plrt/catchall.S": '#include "zarstart/catchall.inc"\n',
        "math/kernels/k.S": '.include "kernel_constants.inc"\n',
        "math/CMakeLists.txt": "rt_library(RBMATH ${CMAKE_CURRENT_SOURCE_DIR}\n  SOURCES\n    kernels/k.S)\n",
    }
    planted = {
        "source-root path to an internal header":
            ("plrt/control/raise.cpp", '#include "core/conditions/dispatch.h"\n'),
        "relative path to an internal header":
            ("plrt/control/raise.cpp", '#include "../../core/conditions/dispatch.h"\n'),
        "public header of a library not built on":
            ("core/conditions/signal.cpp", '#include "rbcore/services.h"\n#include "plrtlib/services.h"\n'),
        "private header of the platform":
            ("core/threads/create.cpp", '#include "velmar/futex.h"\n'),
        "assembly include of an internal file":
            ("plrt/x.S", '.include "core/internal.h"\n'),
        "exported name without a declaration":
            ("core/exports/conditions.txt", "ZARSGL\nZARHDLR\n"),
        "source file the build does not list":
            ("math/kernels/square_root.S", '.include "kernel_constants.inc"\n'),
    }
    extra = {"plrt/include/plrtlib/services.h": ""}
    ok = True
    with tempfile.TemporaryDirectory() as tmp:
        def lay(files):
            shutil.rmtree(tmp)
            os.makedirs(tmp)
            for rel, text in files.items():
                p = os.path.join(tmp, rel)
                os.makedirs(os.path.dirname(p), exist_ok=True)
                with open(p, "w") as f:
                    f.write(text)
        lay({**clean, **extra})
        problems = check(tmp) + declared_exports(tmp, []) + unlisted_sources(tmp)
        if problems:
            print("self-test: the clean tree is reported:\n  " + "\n  ".join(problems))
            ok = False
        for what, (rel, text) in planted.items():
            lay({**clean, **extra, rel: text})
            problems = check(tmp) + declared_exports(tmp, []) + unlisted_sources(tmp)
            if not any(p.startswith(rel + ":") for p in problems):
                print(f"self-test: not reported: {what} ({rel})")
                ok = False
            else:
                print(f"self-test: reported: {what}: {problems[0]}")
    return ok


def main():
    if sys.argv[1:] == ["--self-test"]:
        return 0 if self_test() else 1
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    problems = (check(sys.argv[1]) + declared_exports(sys.argv[1], sys.argv[2:]) +
                unlisted_sources(sys.argv[1]))
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} problem(s) with the libraries' boundaries")
        return 1
    print("every include stays inside its library or uses a public header, every exported name "
          "is declared in its library's public headers, and every source is listed in its build")
    return 0


if __name__ == "__main__":
    sys.exit(main())
