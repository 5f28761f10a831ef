#!/usr/bin/env python3
"""Runs two builds of ovrel over the same archives, each also cut short and
with bits flipped, and reports every difference in what they print, write
and return.

    compare_builds.py OLD_OVREL NEW_OVREL ARCHIVE... [--variants N] [--seed S]

For each archive: the archive itself, N cuts at random lengths (every length
for archives under 4 KiB) and N single-bit flips, each run with -t, -p, -v and
an extraction with -o into a fresh folder whose files are compared too.
Exit status 0 when the builds agree everywhere, 1 otherwise.
"""
import argparse
import concurrent.futures
import hashlib
import os
import random
import shutil
import subprocess
import sys
import tempfile

RUNS = (["-t"], ["-p"], ["-v"], ["-o"])


def tree_digest(folder):
    items = []
    for root, _dirs, files in os.walk(folder):
        for name in sorted(files):
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                items.append((os.path.relpath(path, folder), hashlib.sha256(f.read()).hexdigest()))
    return sorted(items)


def run(binary, options, archive, work):
    folder = tempfile.mkdtemp(dir=work)
    try:
        r = subprocess.run([binary] + options + [archive], cwd=folder, capture_output=True, timeout=120,
                           stdin=subprocess.DEVNULL)
        return r.returncode, r.stdout, r.stderr, tree_digest(folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def compare(job):
    old, new, data, label, work = job
    fd, path = tempfile.mkstemp(suffix=".zip", dir=work)
    with os.fdopen(fd, "wb") as f:
        f.write(data)
    try:
        found = []
        for options in RUNS:
            a = run(old, options, path, work)
            b = run(new, options, path, work)
            if a != b:
                what = [n for n, x, y in zip(("status", "stdout", "stderr", "files"), a, b) if x != y]
                found.append(f"{label} {' '.join(options)}: {', '.join(what)} differ")
        return found
    finally:
        os.unlink(path)


def variants(data, count, rng):
    yield "whole", data
    lengths = range(len(data)) if len(data) < 4096 else sorted(rng.sample(range(len(data)), min(count, len(data))))
    for n in lengths:
        yield f"cut at {n}", data[:n]
    for _ in range(count):
        b = bytearray(data)
        p = rng.randrange(len(b))
        bit = rng.randrange(8)
        b[p] ^= 1 << bit
        yield f"bit {bit} of byte {p} flipped", bytes(b)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("archives", nargs="+")
    parser.add_argument("--variants", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    work = tempfile.mkdtemp(prefix="compare-builds-")
    jobs = []
    for archive in args.archives:
        with open(archive, "rb") as f:
            data = f.read()
        for label, v in variants(data, args.variants, rng):
            jobs.append((args.old, args.new, v, f"{os.path.basename(archive)} {label}", work))
    differences = []
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
            for found in pool.map(compare, jobs):
                differences += found
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for d in differences[:50]:
        print(d)
    print(f"{len(jobs)} archives, {len(jobs) * len(RUNS)} runs of each build, {len(differences)} differences")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
