#!/usr/bin/env python3
"""The searchable picture PDF against the plain one and against the book's own text.

For each book: seconds and bytes of `convert --searchable` beside the plain picture PDF made in the same run, and
the recall of the text layer: the share of the book's characters (outside white space, counted as a multiset over
the spine's documents, scripts and styles left out) that pdftotext finds in the searchable PDF.

usage: searchable_report.py QUILLMARK_CLI BOOK.epub...
"""
import collections
import html.parser
import os
import posixpath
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
    cli, books = sys.argv[1], sys.argv[2:]
    print('book | plain s | searchable s | plain MB | searchable MB | extra % | recall %')
    with tempfile.TemporaryDirectory() as folder:
        for book in books:
            plain = os.path.join(folder, 'plain.pdf')
            searchable = os.path.join(folder, 'searchable.pdf')
            plain_s = convert(cli, book, plain)
            searchable_s = convert(cli, book, searchable, '--searchable')
            text = subprocess.run(['pdftotext', searchable, '-'], capture_output=True, text=True).stdout
            found = collections.Counter(c for c in text if not c.isspace())
            wanted = book_characters(book)
            recall = 100 * sum(min(n, found[c]) for c, n in wanted.items()) / max(1, sum(wanted.values()))
            plain_mb, searchable_mb = os.path.getsize(plain) / 1e6, os.path.getsize(searchable) / 1e6
            print(f'{os.path.basename(book)} | {plain_s:.1f} | {searchable_s:.1f} | {plain_mb:.1f} | '
                  f'{searchable_mb:.1f} | {100 * (searchable_mb / plain_mb - 1):.1f} | {recall:.2f}', flush=True)


if __name__ == '__main__':
    main()
