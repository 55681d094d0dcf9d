#!/usr/bin/env python3
"""Mutation testing of the game's own folders, run by hand (not part of make test).

Makes single-point mutants of src/game, src/ship, src/bubbles, src/magic, src/alien and
src/frontend (a comparison flipped, an integer literal moved by one, a statement deleted, two
neighbouring statements swapped), builds each one in a copy of the source tree and runs the
fast test programs on it. A mutant is caught when a test fails or a program times out.
Mutants that do not compile, and those whose object code is the same as the original's, are
left out of the score. Some are not made at all, since they cannot change anything: swaps of
two plain stores that do not touch each other's variable, or of the setting of two different
parts of the drawing state, and moves of the literals that the platform takes as fixed (line
and fill patterns, the font, the console's colour).

    tools/mutate.py --seed 7 --count 70            # a fresh draw of 70
    tools/mutate.py --list | wc -l                 # every mutation point
    tools/mutate.py --only src/alien/alien.cpp:85  # the mutants of one line

The copy and its build live in build-mutate/ (or --dir); the working tree is never touched.
The report goes to the terminal and to build-mutate/report.txt.
"""

import argparse
import hashlib
import os
import random
import re
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDERS = ["src/game", "src/ship", "src/bubbles", "src/magic", "src/alien", "src/frontend"]
PROGRAMS = ["test_gameplay", "test_visitors", "test_spine", "test_frontend", "test_platform"]
COPIED = ["CMakeLists.txt", "src", "tests", "tools", "data", "debian"]

COMPARISONS = {"==": "!=", "!=": "==", "<": "<=", "<=": "<", ">": ">=", ">=": ">"}
COMPARISON = re.compile(r"(?<=[\w)\]] )(==|!=|<=|>=|<|>)(?= [\w(\-!'])")
LITERAL = re.compile(r"(?<![\w.'])(\d+)(?![\w.'])")
# A statement alone on its line, perhaps behind a one-line if: "x = 3;", "if (a) draw();"
STATEMENT = re.compile(r"^(?P<indent>\s*)(?P<guard>if \(.*\) )?(?P<stmt>[a-z_(*][^;{}]*;)\s*$")
DECLARATION = re.compile(
    r"^(const |static |auto |Int |Long |Float |Char |int |bool |char |double |float |void |"
    r"return|break|continue|std::|using |namespace |case |default)")


def code_part(line):
    """The line with its comment, strings and character literals blanked (same length)."""
    out, i, quote = [], 0, None
    while i < len(line):
        c = line[i]
        if quote:
            if c == "\\":
                out.append("  ")
                i += 2
                continue
            out.append(" " if c != quote else c)
            if c == quote:
                quote = None
        elif c in "\"'":
            quote = c
            out.append(c)
        elif line.startswith("//", i):
            out.append(" " * (len(line) - i))
            break
        else:
            out.append(c)
        i += 1
    return "".join(out)[: len(line)]


ASSIGNMENT = re.compile(r"^(?P<lhs>\w+(\[[^\]]+\])?) (?P<op>[-+*/]?=) (?P<rhs>[^;]+);$")
# Arguments the platform takes as fixed: the line and fill patterns, the font and its direction,
# the console's colour, the graphics driver's numbers. A thickness of 1 moved to 0 or 2 still
# reads as 1. Moving these literals cannot change anything, so it is not done.
FIXED = {"setlinestyle": (0, 1), "settextstyle": (0, 1), "setfillstyle": (0,), "textcolor": (0,)}
CALL = re.compile(r"\b(setlinestyle|settextstyle|setfillstyle|textcolor)\(([^()]*)\)")


def fixedspans(code):
    """Where in the line the literals stand that are not to be moved."""
    spans = []
    for m in CALL.finditer(code):
        start = m.start(2)
        for i, arg in enumerate(m.group(2).split(",")):
            if i in FIXED[m.group(1)] or (m.group(1) == "setlinestyle" and i == 2
                                         and arg.strip() == "1"):
                spans.append((start, start + len(arg)))
            start += len(arg) + 1
    return spans
NAME = re.compile(r"[A-Za-z_]\w*")
SETTERS = {"setcolor", "setlinestyle", "setfillstyle", "settextstyle", "moveto"}


def independent(one, two):
    """Two stores that neither read nor write each other's variable and call nothing: swapping
    them cannot change anything, so such swaps are not made."""
    calls = [re.match(r"^(\w+)\(", stmt) for stmt in (one, two)]
    if all(calls) and len({c.group(1) for c in calls}) == 2 and all(
            c.group(1) in SETTERS for c in calls):
        return True  # two different parts of the drawing state, set one after the other
    parts = []
    for stmt in (one, two):
        m = ASSIGNMENT.match(stmt)
        if not m or "(" in m.group("rhs").replace("static_cast<Int>(", ""):
            return False
        written = m.group("lhs").split("[")[0]
        read = set(NAME.findall(m.group("rhs"))) | set(NAME.findall(m.group("lhs"))[1:])
        if m.group("op") != "=":
            read.add(written)
        parts.append((written, read))
    (w1, r1), (w2, r2) = parts
    return w1 != w2 and w1 not in r2 and w2 not in r1


def balanced(s):
    return s.count("(") == s.count(")")


def points(relpath, text):
    """Every mutant of one file: (path, line number, kind, new text of the file's lines)."""
    lines = text.split("\n")
    found = []
    in_block_comment = False
    simple = {}  # line index -> statement text, for swaps
    for i, line in enumerate(lines):
        stripped = line.strip()
        if in_block_comment:
            if "*/" in line:
                in_block_comment = False
            continue
        if stripped.startswith("/*"):
            in_block_comment = "*/" not in line
            continue
        if stripped.startswith("#") or stripped.startswith("//") or not stripped:
            continue
        code = code_part(line)
        if "static_assert" in code:
            continue

        def mutant(kind, new_line, what):
            new = list(lines)
            new[i] = new_line
            found.append((relpath, i + 1, kind, what, new))

        for mt in COMPARISON.finditer(code):
            op = mt.group(1)
            rep = COMPARISONS[op]
            new_line = line[: mt.start()] + rep + line[mt.end():]
            mutant("comparison", new_line, f"{op} -> {rep}")
        fixed = fixedspans(code)
        for mt in LITERAL.finditer(code):
            if any(a <= mt.start() < b for a, b in fixed):
                continue
            value = int(mt.group(1))
            for delta in (1, -1):
                if value + delta < 0:
                    continue
                new_line = line[: mt.start()] + str(value + delta) + line[mt.end():]
                mutant("literal", new_line, f"{value} -> {value + delta}")
        st = STATEMENT.match(code)
        if st and balanced(st.group("stmt")) and not DECLARATION.match(st.group("stmt")):
            start, end = st.span("stmt")
            new_line = line[:start] + ";" + line[end:]
            if st.group("guard"):
                new_line = line[:start] + "{}" + line[end:]
            mutant("delete", new_line, f"deleted: {stripped}")
            if not st.group("guard"):
                simple[i] = (st.group("indent"), stripped)
    for i, (indent, stmt) in simple.items():
        if (i + 1 in simple and simple[i + 1][0] == indent and simple[i + 1][1] != stmt
                and not independent(stmt, simple[i + 1][1])):
            new = list(lines)
            new[i], new[i + 1] = lines[i + 1], lines[i]
            found.append((relpath, i + 1, "swap", f"swapped with the next line: {stmt}", new))
    return found


def allpoints():
    out = []
    for folder in FOLDERS:
        for name in sorted(os.listdir(os.path.join(ROOT, folder))):
            if name.endswith((".cpp", ".h")):
                rel = f"{folder}/{name}"
                with open(os.path.join(ROOT, rel)) as f:
                    out += points(rel, f.read())
    return out


def run(cmd, cwd, timeout):
    try:
        p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           timeout=timeout, text=True)
        return p.returncode, p.stdout
    except subprocess.TimeoutExpired as e:
        return None, (e.stdout or b"").decode(errors="replace") if isinstance(e.stdout, bytes) \
            else (e.stdout or "")


def objects(build):
    """Hashes of the game's object files."""
    out = {}
    base = os.path.join(build, "CMakeFiles", "qz_game.dir")
    for dirpath, _, names in os.walk(base):
        for n in names:
            if n.endswith(".o"):
                p = os.path.join(dirpath, n)
                with open(p, "rb") as f:
                    out[p] = hashlib.sha1(f.read()).hexdigest()
    return out


def sync(tree):
    """Makes the copy equal to the working tree. A file is written only when its content
    differs, and then with a new time, so the build sees every change and only the changes
    (a copy that kept the old times could leave a mutant's object in the build)."""
    wanted = set()
    for item in COPIED:
        src = os.path.join(ROOT, item)
        files = [src] if os.path.isfile(src) else [
            os.path.join(d, n) for d, _, names in os.walk(src) for n in names]
        for path in files:
            rel = os.path.relpath(path, ROOT)
            dst = os.path.join(tree, rel)
            wanted.add(dst)
            with open(path, "rb") as f:
                data = f.read()
            if os.path.exists(dst):
                with open(dst, "rb") as f:
                    if f.read() == data:
                        continue
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            with open(dst, "wb") as f:
                f.write(data)
    for d, _, names in os.walk(tree):
        for n in names:
            if os.path.join(d, n) not in wanted:
                os.remove(os.path.join(d, n))
    # A run stopped hard may have left a mutant's object behind a file since put back; the
    # game's own files are built afresh at every start.
    now = time.time()
    for folder in FOLDERS:
        for d, _, names in os.walk(os.path.join(tree, folder)):
            for n in names:
                os.utime(os.path.join(d, n), (now, now))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--seed", type=int, default=None, help="seed of the draw (default: the clock)")
    ap.add_argument("--count", type=int, default=70, help="mutants in the draw (70)")
    ap.add_argument("--dir", default=os.path.join(ROOT, "build-mutate"), help="work folder")
    ap.add_argument("--jobs", type=int, default=6, help="build jobs (6)")
    ap.add_argument("--timeout", type=float, default=60, help="seconds per test program (60)")
    ap.add_argument("--list", action="store_true", help="list every mutation point and stop")
    ap.add_argument("--only", action="append", default=[],
                    help="FILE:LINE: the mutants of this line rather than a draw (repeatable)")
    args = ap.parse_args()
    # a stop by signal still puts the mutated file back (the finally below)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(130))

    every = allpoints()
    if args.list:
        for rel, line, kind, what, _ in every:
            print(f"{rel}:{line}\t{kind}\t{what}")
        return 0
    if args.only:
        chosen = [m for m in every if f"{m[0]}:{m[1]}" in args.only]
        seed = None
    else:
        seed = args.seed if args.seed is not None else int(time.time()) % 100000
        chosen = random.Random(seed).sample(every, min(args.count, len(every)))

    tree = os.path.join(args.dir, "tree")
    build = os.path.join(args.dir, "build")
    os.makedirs(args.dir, exist_ok=True)
    sync(tree)
    print(f"{len(every)} mutation points; {len(chosen)} mutants" +
          (f", seed {seed}" if seed is not None else ""), flush=True)

    rc, out = run(["cmake", "-S", tree, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                   "-DQZ_TESTS=ON"], ROOT, 600)
    buildcmd = ["cmake", "--build", build, f"-j{args.jobs}", "--target", "quazzles"] + PROGRAMS
    if rc == 0:
        rc, out = run(buildcmd, ROOT, 1800)
    if rc != 0:
        print(out)
        print("the original does not build")
        return 2
    for prog in PROGRAMS:
        rc, out = run([os.path.join(build, prog), "--gtest_brief=1"], build, args.timeout * 5)
        if rc != 0:
            print(out)
            print(f"the original fails {prog}")
            return 2
    original = objects(build)

    results = []
    report = []
    for n, (rel, line, kind, what, new) in enumerate(chosen, 1):
        path = os.path.join(tree, rel)
        with open(path) as f:
            before = f.read()
        try:
            with open(path, "w") as f:
                f.write("\n".join(new))
            rc, out = run(buildcmd, ROOT, 900)
            if rc != 0:
                verdict = "no build"
            elif objects(build) == original:
                verdict = "same code"
            else:
                verdict = "survived"
                for prog in PROGRAMS:
                    rc, out = run([os.path.join(build, prog), "--gtest_brief=1",
                                   "--gtest_fail_fast=1"], build, args.timeout)
                    if rc is None:
                        verdict = f"caught ({prog}, timed out)"
                        break
                    if rc != 0:
                        failed = re.findall(r"\[  FAILED  \] (\S+)", out)
                        verdict = f"caught ({failed[0] if failed else prog})"
                        break
        finally:
            with open(path, "w") as f:
                f.write(before)
        results.append(verdict)
        entry = f"[{n}/{len(chosen)}] {rel}:{line} {kind}: {what}\n    {verdict}"
        report.append(entry)
        print(entry, flush=True)

    caught = sum(r.startswith("caught") for r in results)
    survived = sum(r == "survived" for r in results)
    nobuild = sum(r == "no build" for r in results)
    same = sum(r == "same code" for r in results)
    scored = caught + survived
    summary = (f"\n{len(results)} mutants: {caught} caught, {survived} survived, "
               f"{nobuild} did not build, {same} gave the same code"
               + (f"; score {100.0 * caught / scored:.1f} % of {scored}" if scored else ""))
    print(summary)
    if survived:
        print("survivors:")
        for entry, r in zip(report, results):
            if r == "survived":
                print("  " + entry.split("\n")[0])
    with open(os.path.join(args.dir, "report.txt"), "w") as f:
        f.write((f"seed {seed}\n" if seed is not None else "") + "\n".join(report) + summary + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
