#!/usr/bin/env python3
"""Every IDS_ name of Mekto's resource headers has a number of its own.

The string tables of all of them are compiled into one image, where a number
shared by two names keeps only one of the two texts: the other name then shows
a stranger's text. Usage: check_string_ids.py <resources folder>
"""
import collections
import pathlib
import re
import sys

DEFINE = re.compile(r'^\s*#\s*define\s+(IDS_\w+)\s+\(?\s*(0[xX][0-9A-Fa-f]+|\d+)\s*\)?', re.M)


def main(folder):
    names = collections.defaultdict(list)
    headers = sorted(pathlib.Path(folder).glob('*.h'))
    for header in headers:
        for match in DEFINE.finditer(header.read_text(encoding='utf-8', errors='replace')):
            names[int(match.group(2), 0)].append(f'{match.group(1)} ({header.name})')
    if len(names) < 100:
        print(f'only {len(names)} string numbers found in {len(headers)} headers of {folder}')
        return 1
    shared = {number: owners for number, owners in names.items() if len(owners) > 1}
    for number, owners in sorted(shared.items()):
        print(f'{number}: ' + ', '.join(owners))
    return 1 if shared else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
