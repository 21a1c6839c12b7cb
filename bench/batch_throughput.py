#!/usr/bin/env python3
"""Books per minute of `quillmark-cli convert --output-dir` over a library, with --jobs 1 and --jobs 2.

    bench/batch_throughput.py [--cli PATH] [--rounds R] [--jobs 1,2] [BOOK.epub...]

The books default to every corpus book (../shared/corpus/epub, or QM_CORPUS_DIR); books that fail count as
converted books (a library has them) and are named. Each round runs every --jobs value in turn into a fresh
folder, so that a machine that slows down affects each alike; the median round is printed, with the ratio of
books per minute to --jobs 1. Memory: the report's peak_memory_kb (the largest process of a book's
conversion, median and largest over the books) and the sum of the proportional set sizes (PSS) of the whole
process tree, sampled every 50 ms (median and largest sample), divided by the number of jobs.
"""
import argparse
import glob
import json
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def tree_pss_kb(root):
    """The PSS of `root` and all its descendants, in KiB."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(parent, []).append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        todo.extend(children.get(pid, []))
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                total += sum(int(line.split()[1]) for line in f if line.startswith("Pss:"))
        except (OSError, ValueError):
            pass
    return total


def run(cli, books, jobs):
    with tempfile.TemporaryDirectory(prefix="quillmark-batch-bench-") as folder:
        out = os.path.join(folder, "out")
        os.mkdir(out)
        report = os.path.join(folder, "report.jsonl")
        with open(os.path.join(folder, "list.txt"), "w") as f:
            f.write("\n".join(books) + "\n")
        start = time.monotonic()
        process = subprocess.Popen([cli, "convert", "--output-dir", out, "--from", os.path.join(folder, "list.txt"),
                                    "--jobs", str(jobs), "--quiet", "--report", report],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        samples = []

        def sample():
            while process.poll() is None:
                samples.append(tree_pss_kb(process.pid))
                time.sleep(0.05)

        sampler = threading.Thread(target=sample)
        sampler.start()
        process.wait()
        seconds = time.monotonic() - start
        sampler.join()
        lines = [json.loads(line) for line in open(report, encoding="utf-8")]
    samples = samples or [0]
    return {"seconds": seconds, "lines": lines, "tree_pss_kb": max(samples), "median_pss_kb": statistics.median(samples)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", default=os.path.join(HERE, "..", "build", "src", "cli", "quillmark-cli"))
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--jobs", default="1,2")
    parser.add_argument("books", nargs="*")
    options = parser.parse_args()
    corpus = os.environ.get("QM_CORPUS_DIR", os.path.join(HERE, "..", "..", "shared", "corpus"))
    books = [os.path.abspath(book) for book in options.books] or sorted(glob.glob(os.path.join(corpus, "epub", "*.epub")))
    if not books:
        sys.exit("no books: give some, or set QM_CORPUS_DIR")
    jobs_values = [int(value) for value in options.jobs.split(",")]
    runs = {jobs: [] for jobs in jobs_values}
    for _ in range(options.rounds):
        for jobs in jobs_values:
            runs[jobs].append(run(options.cli, books, jobs))
    print(f"{len(books)} books")
    print(f"{'jobs':>4} {'done':>5} {'failed':>6} {'pages':>6} {'seconds':>8} {'books/min':>10} {'vs jobs 1':>9} "
          f"{'pages/s':>8} {'book peak MiB (median/max)':>27} {'tree PSS MiB/job (median/max)':>30}")
    base = None
    for jobs in jobs_values:
        result = sorted(runs[jobs], key=lambda r: r["seconds"])[len(runs[jobs]) // 2]
        lines = result["lines"]
        done = [line for line in lines if line["status"] == "done"]
        failed = [line for line in lines if line["status"] == "failed"]
        pages = sum(line["pages"] or 0 for line in done)
        per_minute = len(lines) / result["seconds"] * 60
        base = base or per_minute
        peaks = [line["peak_memory_kb"] / 1024 for line in lines if line["peak_memory_kb"] > 0]
        print(f"{jobs:>4} {len(done):>5} {len(failed):>6} {pages:>6} {result['seconds']:>8.1f} {per_minute:>10.1f} "
              f"{per_minute / base:>8.2f}x {pages / result['seconds']:>8.1f} "
              f"{statistics.median(peaks):>13.0f} / {max(peaks):>11.0f} "
              f"{result['median_pss_kb'] / 1024 / jobs:>16.0f} / {result['tree_pss_kb'] / 1024 / jobs:>11.0f}")
    print("slowest books (--jobs 1):")
    for line in sorted(runs[jobs_values[0]][0]["lines"], key=lambda line: -line["seconds"])[:5]:
        print(f"  {line['seconds']:7.1f} s {line['pages'] or 0:5} pages  {os.path.basename(line['book'])}")
    for line in failed:
        print(f"failed: {os.path.basename(line['book'])}: {line.get('error', '')[:100]}")


if __name__ == "__main__":
    main()
