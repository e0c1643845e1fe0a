"""Archives the filter and search pages' tests open, made with Python's
zipfile and tarfile and Debian's zip:

filter.zip (platform/tests/zero_zip.py): zero-filled entries with chosen
names, sizes (102399, 102400, 1048575, 1048576 and 1073741824 among them)
and modification times, and a folder entry.
times.tar: an entry of time 0 and one of 2020.
empty.zip: no entries.
search.zip (Debian's zip): names holding "report" and "2023" in both cases,
sizes about 1 MB and days in May 2023."""
import io
import os
import shutil
import subprocess
import sys
import tarfile
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'platform', 'tests'))
from zero_zip import write_zero_zip  # noqa: E402

out = os.path.abspath(sys.argv[1])
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)

FILTER_ENTRIES = [
    ('_readme.txt', 10, (2024, 5, 10, 9, 0, 0)),
    ('2024.log', 20, (2024, 6, 1, 9, 0, 0)),
    ('notes', 30, (2023, 1, 15, 9, 0, 0)),
    ('archive.TAR', 40, (2023, 1, 20, 9, 0, 0)),
    ('docs/b.tar', 102399, (2022, 12, 31, 12, 0, 0)),
    ('docs/Report 2023.txt', 102400, (2023, 2, 1, 9, 0, 0)),
    ('docs/report.txt', 1048575, (2023, 2, 2, 9, 0, 0)),
    ('data/2023 summary.doc', 1048576, (2023, 3, 3, 9, 0, 0)),
    ('data/big.bin', 1073741824, (2024, 7, 7, 9, 0, 0)),
]

# Every entry holds zeros: written without deflating the gigabyte.
write_zero_zip(os.path.join(out, 'filter.zip'),
               [('docs/', 0, (2023, 1, 1, 0, 0, 0))] + FILTER_ENTRIES)

with tarfile.open(os.path.join(out, 'times.tar'), 'w', format=tarfile.GNU_FORMAT) as t:
    for name, stamp in (('zero.txt', 0), ('new.txt', 1577880000)):
        info = tarfile.TarInfo(name)
        data = b'text\n'
        info.size = len(data)
        info.mtime = stamp
        t.addfile(info, io.BytesIO(data))

zipfile.ZipFile(os.path.join(out, 'empty.zip'), 'w').close()

work = os.path.join(out, 'work')
os.makedirs(os.path.join(work, 'misc'))
SEARCH_FILES = [
    ('report 2023.txt', 100, '2023-05-10 12:00'),
    ('Report-2023-final.doc', 2000000, '2023-06-15 12:00'),
    ('report 2022.txt', 500, '2022-05-10 12:00'),
    ('summary 2023.txt', 1048576, '2023-05-11 12:00'),
    ('misc/REPORT.bin', 1048575, '2021-01-01 12:00'),
]
for name, size, stamp in SEARCH_FILES:
    path = os.path.join(work, name)
    with open(path, 'wb') as f:
        f.write(b'x' * size)
    seconds = time.mktime(time.strptime(stamp, '%Y-%m-%d %H:%M'))
    os.utime(path, (seconds, seconds))
subprocess.run(['zip', '-q', '-r', '-D', os.path.join(out, 'search.zip')] + [n for n, _, _ in SEARCH_FILES],
               cwd=work, check=True, env=dict(os.environ, TZ='UTC'))
shutil.rmtree(work)
