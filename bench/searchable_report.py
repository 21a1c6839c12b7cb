#!/usr/bin/env python3
"""The searchable picture PDF against the plain one and against the book's own text.

For each book: seconds and bytes of `convert --searchable` beside the plain picture PDF made in the same run, and
the recall of the text layer: the share of the book's characters (outside white space, counted as a multiset over
the spine's documents, scripts and styles left out) that pdftotext finds in the searchable PDF.

Times are medians of RUNS conversions of each kind, plain and searchable taken in turn (which goes first
alternates), as the machine's own load comes and goes. The ratio is the median of each run's searchable time over
the plain time beside it, so a slow spell of the machine weighs on both sides of a pair alike; the lowest and
highest pair's ratio show how far the runs spread.

usage: searchable_report.py [--runs RUNS] QUILLMARK_CLI BOOK.epub...
"""
import collections
import html.parser
import os
import posixpath
import statistics
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree
import zipfile


class TextOf(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.skipping = 0
        self.parts = []

    def handle_starttag(self, tag, attrs):
        if tag.split(':')[-1].lower() in ('script', 'style', 'head', 'title'):
            self.skipping += 1

    def handle_endtag(self, tag):
        if tag.split(':')[-1].lower() in ('script', 'style', 'head', 'title') and self.skipping:
            self.skipping -= 1

    def handle_data(self, data):
        if not self.skipping:
            self.parts.append(data)


def book_characters(path):
    with zipfile.ZipFile(path) as book:
        container = ElementTree.fromstring(book.read('META-INF/container.xml'))
        opf_path = next(e.get('full-path') for e in container.iter() if e.tag.endswith('rootfile'))
        opf = ElementTree.fromstring(book.read(opf_path))
        items = {e.get('id'): e for e in opf.iter() if e.tag.endswith('}item')}
        counts = collections.Counter()
        for ref in (e for e in opf.iter() if e.tag.endswith('itemref')):
            item = items.get(ref.get('idref'))
            if item is None or 'html' not in (item.get('media-type') or ''):
                continue
            name = posixpath.normpath(posixpath.join(posixpath.dirname(opf_path), item.get('href')))
            parser = TextOf()
            parser.feed(book.read(name).decode('utf-8', 'replace'))
            counts.update(c for c in ''.join(parser.parts) if not c.isspace())
        return counts


def convert(cli, book, out, *extra):
    start = time.monotonic()
    subprocess.run([cli, 'convert', book, out, '--quiet', '--replace', *extra], check=True)
    return time.monotonic() - start


def main():
    args = sys.argv[1:]
    runs = 1
    if args[:1] == ['--runs']:
        runs, args = int(args[1]), args[2:]
    cli, books = args[0], args[1:]
    print('book | plain s | searchable s | ratio | pairs lowest-highest | plain MB | searchable MB | extra % | recall %')
    with tempfile.TemporaryDirectory() as folder:
        for book in books:
            plain = os.path.join(folder, 'plain.pdf')
            searchable = os.path.join(folder, 'searchable.pdf')
            plain_times, searchable_times = [], []
            for run in range(runs):
                if run % 2 == 0:
                    plain_times.append(convert(cli, book, plain))
                    searchable_times.append(convert(cli, book, searchable, '--searchable'))
                else:
                    searchable_times.append(convert(cli, book, searchable, '--searchable'))
                    plain_times.append(convert(cli, book, plain))
            plain_s, searchable_s = statistics.median(plain_times), statistics.median(searchable_times)
            ratios = [s / p for s, p in zip(searchable_times, plain_times)]
            text = subprocess.run(['pdftotext', searchable, '-'], capture_output=True, text=True).stdout
            found = collections.Counter(c for c in text if not c.isspace())
            wanted = book_characters(book)
            recall = 100 * sum(min(n, found[c]) for c, n in wanted.items()) / max(1, sum(wanted.values()))
            plain_mb, searchable_mb = os.path.getsize(plain) / 1e6, os.path.getsize(searchable) / 1e6
            print(f'{os.path.basename(book)} | {plain_s:.2f} | {searchable_s:.2f} | {statistics.median(ratios):.2f} | '
                  f'{min(ratios):.2f}-{max(ratios):.2f} | '
                  f'{plain_mb:.1f} | {searchable_mb:.1f} | {100 * (searchable_mb / plain_mb - 1):.1f} | {recall:.2f}',
                  flush=True)


if __name__ == '__main__':
    main()
