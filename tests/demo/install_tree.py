#!/usr/bin/env python3
"""The install tree as a user meets it: `cmake --install` into a fresh prefix, then the batch job
(demo/batch.S, laid by the kit) built against the installed tree with the flags pkg-config gives,
and run there:

  - the prefix holds lib/ (the libraries, the modules they load by name, the two archives a
    program links, pkgconfig/plirt.pc), include/plirt/ and share/plirt/msg/;
  - no installed library or program names a file of the build's folder;
  - the job finds the record-file service, the sort program and the message files of the
    prefix: its report ends with the message of its bad lines and return code 4, and a run
    whose input cannot be opened shows the run time's UNDEFINEDFILE message, read from
    share/plirt/msg, and ends with return code 2000.

    install_tree.py --cmake CMAKE --build BUILD --source SOURCE --cc CC
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def run(command, **kw):
    p = subprocess.run(command, capture_output=True, text=True, **kw)
    if p.returncode != 0:
        raise Failure("%s failed (%d):\n%s%s" % (" ".join(command), p.returncode, p.stdout, p.stderr))
    return p.stdout


def dynamic_names(path):
    """The NEEDED, SONAME and RUNPATH entries of an ELF file."""
    out = run(["readelf", "-d", path])
    return [line.split("[", 1)[1].rstrip("]") for line in out.splitlines()
            if "(NEEDED)" in line or "(SONAME)" in line or "(RUNPATH)" in line or "(RPATH)" in line]


def job(program, work, name, transactions):
    report = os.path.join(work, name + ".report")
    rc_file = os.path.join(work, name + ".rc")
    env = dict(os.environ)
    env.update({"DD:TRANS": transactions + ",RECSIZE(80)",
                "DD:ACCOUNTS": os.path.join(work, "accounts.kdb") + ",RECSIZE(20),KEYLENGTH(6),KEYLOC(1)",
                "DD:SYSPRINT": report + ",APPEND(N)", "VELMAR_RC_FILE": rc_file})
    for variable in ("VELMAR_LIBPATH", "VELMAR_MSGPATH", "LD_LIBRARY_PATH"):
        env.pop(variable, None)
    p = subprocess.run([program], env=env, capture_output=True, cwd=work, timeout=60)
    with open(rc_file) as f:
        rc = int(f.read())
    text = open(report, "rb").read().decode("ascii") if os.path.exists(report) else ""
    return rc, text, p.stderr.decode("ascii", "replace")


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--cmake", required=True)
    a.add_argument("--build", required=True)
    a.add_argument("--source", required=True)
    a.add_argument("--cc", required=True)
    args = a.parse_args()
    work = tempfile.mkdtemp(prefix="installtree")
    try:
        prefix = os.path.join(work, "prefix")
        run([args.cmake, "--install", args.build, "--prefix", prefix])
        for part in ("lib/libRBCORE.so", "lib/libRBMATH.so", "lib/libPLRTLIB.so", "lib/libPLDEBUG.so",
                     "lib/libKELDRV.so", "lib/libvrk9.so", "lib/libzarstart.a", "lib/libzarstart_main.a",
                     "lib/pkgconfig/plirt.pc", "include/plirt/plrtlib/services.h", "include/plirt/rt/abi.h",
                     "include/plirt/rbmath/entries.h", "include/plirt/zarstart/catchall.inc",
                     "share/plirt/msg/KVARTENU.MSG", "share/plirt/msg/ZARRTENU.MSG"):
            check(os.path.isfile(os.path.join(prefix, part)), "the install has no " + part)
        build = os.path.realpath(args.build)
        for name in os.listdir(os.path.join(prefix, "lib")):
            if name.endswith(".so"):
                for entry in dynamic_names(os.path.join(prefix, "lib", name)):
                    check(build not in entry, "installed %s names %s" % (name, entry))

        # The job, built as a user builds a compiled program: the flags from pkg-config.
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(prefix, "lib", "pkgconfig"))
        cflags = run(["pkg-config", "--cflags", "plirt"], env=env).split()
        libs = run(["pkg-config", "--libs", "plirt"], env=env).split()
        obj, program = os.path.join(work, "batch.o"), os.path.join(work, "batch")
        run([args.cc] + cflags + ["-I", os.path.join(args.source, "tests"), "-c",
                                  os.path.join(args.source, "demo", "batch.S"), "-o", obj])
        cxx = args.cc[:-3] + "g++" if args.cc.endswith("gcc") else args.cc
        run([cxx, obj] + libs + ["-o", program])
        for entry in dynamic_names(program):
            check(build not in entry, "the program names " + entry)

        transactions = os.path.join(work, "transactions.txt")
        run([sys.executable, os.path.join(args.source, "demo", "make_transactions.py"), "--lines", "500", transactions])
        rc, report, err = job(program, work, "job", transactions)
        check(rc == 4 and err == "", "the job ended with %d: %s" % (rc, err))
        check(report.endswith("BAD LINES WERE SEEN AND LEFT OUT: RETURN CODE 4") and " ACCOUNTS UPDATED" in report,
              "the job's report ends with %r" % report[-200:])
        rc, report, err = job(program, work, "missing", os.path.join(work, "no", "such", "file"))
        check(rc == 2000 and "File TRANS could not be opened: UNDEFINEDFILE. ONCODE=" in err,
              "a missing input ended with %d and %r" % (rc, err))
    except Failure as e:
        print("FAILED: %s" % e)
        print("(kept in %s)" % work)
        return 1
    shutil.rmtree(work)
    print("installed, built through pkg-config, and run from the install tree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
