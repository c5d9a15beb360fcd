#!/usr/bin/env python3
"""Mutation check of the test suite: puts each fault of mutants.txt into a copy of the sources,
one at a time, rebuilds the test programs it names, runs the tests it names and puts the original
text back. A mutant is KILLED when a test fails (or the program does not build, or hangs), and
SURVIVED when every named test passes with the fault in place.

    tests/mutation/run-mutants.py                  # the committed sources (HEAD)
    tests/mutation/run-mutants.py --rev 3b53cf6    # another commit
    tests/mutation/run-mutants.py --working-tree   # the working tree, uncommitted changes included
    tests/mutation/run-mutants.py --only busy-check,guard-tick-threshold
    tests/mutation/run-mutants.py --check          # only whether every mutant still applies

The repository's working tree is never touched: the sources are exported to <work>/src (default
work folder /tmp/tavrine-mutation-<uid>) and built in <work>/build, which later runs reuse (only
files whose content changed are rewritten, so a rebuild is incremental). Builds use at most two
jobs. Test programs run with the right to set the clock removed (setpriv), on Qt's offscreen
platform, with a private runtime folder; the desktop (Xvfb) tests are not used. A mutant whose
original text does not occur exactly once stops the check before anything is built.

Prints one line per mutant and a final count; exits 0 when every mutant was killed, 1 when one
survived, 2 when the check could not run (a mutant does not apply, the unmutated build or tests
fail).
"""

import argparse
import io
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent


class Mutant:
    def __init__(self, ident):
        self.ident = ident
        self.file = ""
        self.area = ""
        self.breaks = ""
        self.tests = []  # (program, gtest filter)
        self.original = None
        self.replacement = None


def parse(path):
    mutants = []
    lines = path.read_text(encoding="utf-8").split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("== "):
            mutants.append(Mutant(line[3:].strip()))
        elif mutants and line.split(":", 1)[0] in ("file", "area", "breaks"):
            key, value = line.split(":", 1)
            setattr(mutants[-1], key, value.strip())
        elif mutants and line.startswith("tests:"):
            program, _, pattern = line[len("tests:"):].strip().partition(" ")
            mutants[-1].tests.append((program, pattern.strip() or "*"))
        elif mutants and line == "<<<":
            middle = lines.index("===", i)
            end = lines.index(">>>", middle)
            mutants[-1].original = "\n".join(lines[i + 1:middle])
            mutants[-1].replacement = "\n".join(lines[middle + 1:end])
            i = end
        i += 1
    idents = [m.ident for m in mutants]
    for m in mutants:
        if not (m.file and m.tests and m.original):
            sys.exit(f"mutants.txt: {m.ident} lacks its file, tests or original text")
        if idents.count(m.ident) > 1:
            sys.exit(f"mutants.txt: {m.ident} is listed twice")
    return mutants


def exported_files(repo, rev, working_tree):
    """{relative path: bytes} of the sources to mutate."""
    files = {}
    if working_tree:
        names = subprocess.run(["git", "-C", str(repo), "ls-files", "-z", "--cached", "--others",
                                "--exclude-standard"], check=True,
                               stdout=subprocess.PIPE).stdout.split(b"\0")
        for name in filter(None, names):
            path = repo / os.fsdecode(name)
            if path.is_file() and not path.is_symlink():
                files[os.fsdecode(name)] = path.read_bytes()
        return files
    archive = subprocess.run(["git", "-C", str(repo), "archive", "--format=tar", rev], check=True,
                             stdout=subprocess.PIPE).stdout
    with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
        for member in tar:
            if member.isfile():
                files[member.name] = tar.extractfile(member).read()
    return files


def sync_sources(files, src):
    """Makes `src` hold exactly `files`, rewriting only what differs so that the build that
    follows recompiles only that. Returns how many files were written or removed."""
    changed = 0
    for name, content in files.items():
        path = src / name
        if path.is_file() and path.read_bytes() == content:
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content)
        changed += 1
    if src.exists():
        for path in src.rglob("*"):
            if path.is_file() and str(path.relative_to(src)) not in files:
                path.unlink()
                changed += 1
    return changed


def build(build_dir, programs, jobs, log):
    print(f"$ cmake --build ... --target {' '.join(sorted(programs))}", file=log, flush=True)
    result = subprocess.run(["cmake", "--build", str(build_dir), f"-j{jobs}", "--target",
                             *sorted(programs)], stdout=log, stderr=subprocess.STDOUT)
    return result.returncode == 0


def run_test(build_dir, program, pattern, timeout, env, log):
    """'passed', 'failed' or 'timed out'."""
    # The tests inject their clocks; the mutated code may still never get the right to set the
    # machine's own.
    command = ["setpriv", "--bounding-set=-sys_time", "--inh-caps=-sys_time",
               str(build_dir / "tests" / program), f"--gtest_filter={pattern}", "--gtest_brief=1"]
    print(f"$ {program} --gtest_filter={pattern}", file=log, flush=True)
    child = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL, start_new_session=True)
    try:
        code = child.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        # The test program and whatever it started (simulators, the command) share its session.
        os.killpg(child.pid, signal.SIGKILL)
        child.wait()
        print(f"timed out after {timeout} s", file=log, flush=True)
        return "timed out"
    return "passed" if code == 0 else "failed"


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rev", default="HEAD", help="the commit whose sources are mutated")
    parser.add_argument("--working-tree", action="store_true",
                        help="mutate a copy of the working tree (tracked and new files) instead")
    parser.add_argument("--work", default=f"/tmp/tavrine-mutation-{os.getuid()}",
                        help="folder for the copy, its build and the log")
    parser.add_argument("--mutants", default=str(HERE / "mutants.txt"))
    parser.add_argument("--only", default="", help="comma-separated mutant ids")
    parser.add_argument("--jobs", type=int, default=2, choices=(1, 2))
    parser.add_argument("--timeout", type=int, default=300, help="seconds per test program run")
    parser.add_argument("--check", action="store_true",
                        help="only tell whether every mutant applies to the sources")
    args = parser.parse_args()
    began = time.monotonic()

    repo = pathlib.Path(subprocess.run(["git", "-C", str(HERE), "rev-parse", "--show-toplevel"],
                                       check=True, stdout=subprocess.PIPE,
                                       text=True).stdout.strip())
    mutants = parse(pathlib.Path(args.mutants))
    if args.only:
        wanted = args.only.split(",")
        unknown = set(wanted) - {m.ident for m in mutants}
        if unknown:
            sys.exit(f"no such mutant: {', '.join(sorted(unknown))}")
        mutants = [m for m in mutants if m.ident in wanted]

    files = exported_files(repo, args.rev, args.working_tree)
    what = "the working tree" if args.working_tree else subprocess.run(
        ["git", "-C", str(repo), "rev-parse", "--short", args.rev], check=True,
        stdout=subprocess.PIPE, text=True).stdout.strip()
    unfit = []
    for m in mutants:
        content = files.get(m.file)
        count = content.decode("utf-8").count(m.original) if content is not None else 0
        if count != 1:
            where = f"occurs {count} times in" if content is not None else "no such file:"
            unfit.append(f"{m.ident}: does not apply (its original text {where} {m.file})")
    for line in unfit:
        print(line, file=sys.stderr)
    if unfit:
        print(f"{len(unfit)} of {len(mutants)} mutants do not apply to {what}; mend "
              f"{args.mutants}", file=sys.stderr)
        return 2
    if args.check:
        print(f"All {len(mutants)} mutants apply to {what}.")
        return 0

    work = pathlib.Path(args.work)
    src, build_dir = work / "src", work / "build"
    work.mkdir(parents=True, exist_ok=True)
    changed = sync_sources(files, src)
    log_path = work / "mutants.log"
    log = open(log_path, "w", encoding="utf-8")
    print(f"Mutation check of {what}: {len(mutants)} mutants; copy, build and log in {work} "
          f"({changed} files updated)", flush=True)

    runtime = tempfile.mkdtemp(prefix="runtime-", dir=work)
    os.chmod(runtime, 0o700)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime)
    env.pop("DISPLAY", None)
    # Each mutant relinks the test programs; lld does that several times faster than ld.bfd.
    linker = ["-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld",
              "-DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld"] if shutil.which("ld.lld") else []
    configured = subprocess.run(
        ["cmake", "-S", str(src), "-B", str(build_dir), "-G", "Ninja",
         "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DTAVRINE_WERROR=OFF", *linker],
        stdout=log, stderr=subprocess.STDOUT)
    if configured.returncode != 0:
        print(f"The copy does not configure; see {log_path}")
        return 2
    programs = {program for m in mutants for program, _ in m.tests}
    if not build(build_dir, programs, args.jobs, log):
        print(f"The unmutated sources do not build; see {log_path}")
        return 2

    # A test that fails without a fault could not tell a mutant from the real thing.
    broken = []
    for test in sorted({t for m in mutants for t in m.tests}):
        if run_test(build_dir, *test, args.timeout, env, log) != "passed":
            broken.append(f"{test[0]} {test[1]}")
    if broken:
        print("Tests fail without any mutant, so the check cannot run:\n  " +
              "\n  ".join(broken) + f"\nSee {log_path}")
        return 2
    print(f"Unmutated build and tests pass ({time.monotonic() - began:.0f} s).", flush=True)

    results = {}
    for m in mutants:
        path = src / m.file
        original = path.read_text(encoding="utf-8")
        started = time.monotonic()
        print(f"\n=== {m.ident}: {m.breaks}", file=log, flush=True)
        path.write_text(original.replace(m.original, m.replacement, 1), encoding="utf-8")
        try:
            if not build(build_dir, {p for p, _ in m.tests}, args.jobs, log):
                verdict, how = "KILLED", "does not build"
            else:
                how = "tests pass"
                for program, pattern in m.tests:
                    outcome = run_test(build_dir, program, pattern, args.timeout, env, log)
                    if outcome != "passed":
                        how = f"{program} {outcome}"
                        break
                verdict = "SURVIVED" if how == "tests pass" else "KILLED"
        finally:
            # Put back; the next build recompiles what the mutant changed.
            path.write_text(original, encoding="utf-8")
        results[m.ident] = verdict
        print(f"{verdict:8} {m.ident:30} {time.monotonic() - started:5.0f} s  [{m.area}] "
              f"{m.breaks} ({how})", flush=True)

    killed = [i for i, v in results.items() if v == "KILLED"]
    survived = [i for i, v in results.items() if v == "SURVIVED"]
    print(f"\nKilled {len(killed)} of {len(results)}, survived {len(survived)}"
          + (f": {', '.join(survived)}" if survived else "")
          + f". Run time {time.monotonic() - began:.0f} s; log {log_path}")
    return 1 if survived else 0


if __name__ == "__main__":
    sys.exit(main())
