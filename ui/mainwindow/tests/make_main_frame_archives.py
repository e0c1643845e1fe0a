"""Archives the main frame's tests open: a ZIP of three entries of 1.5 GiB
of zeros each (4.5 GiB in all, no entry needing ZIP64), written once
without deflating the zeros (platform/tests/zero_zip.py) and kept while
Python's zipfile lists it as expected; an ISO image made by genisoimage;
damaged.zip, a ZIP made by Debian's zip whose central and local header
signatures are overwritten but the first local one, whose name length is
made larger than the file: its end record stays, so it opens as one damaged
archive (no split set), and nothing is left to rebuild its directory from."""
import os
import shutil
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'platform', 'tests'))
from zero_zip import write_zero_zip  # noqa: E402

out = os.path.abspath(sys.argv[1])
os.makedirs(out, exist_ok=True)
work = os.path.join(out, 'work')
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)

ENTRY = 3 << 29  # 1.5 GiB
NAMES = ['zeros-1.bin', 'zeros-2.bin', 'zeros-3.bin']


def big_zip_is_whole(path):
    try:
        with zipfile.ZipFile(path) as archive:
            return [(i.filename, i.file_size) for i in archive.infolist()] == [(n, ENTRY) for n in NAMES]
    except (OSError, zipfile.BadZipFile):
        return False


big = os.path.join(out, 'big.zip')
if not big_zip_is_whole(big):
    write_zero_zip(big + '.part', [(name, ENTRY, (2026, 1, 1, 0, 0, 0)) for name in NAMES])
    os.replace(big + '.part', big)
    if not big_zip_is_whole(big):
        sys.exit('zipfile does not list big.zip as written')


def write(path, text):
    full = os.path.join(work, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'w') as f:
        f.write(text)


write('tree/docs/a.txt', 'first document\n')
write('tree/readme.txt', 'read me\n')
subprocess.run(['zip', '-q', '-r', os.path.join(work, 'whole.zip'), 'docs', 'readme.txt'],
               cwd=os.path.join(work, 'tree'), check=True)
with open(os.path.join(work, 'whole.zip'), 'rb') as f:
    whole = f.read()
damaged = bytearray(whole.replace(b'PK\x01\x02', b'PK\xee\xee'))
damaged[4:] = bytes(damaged[4:]).replace(b'PK\x03\x04', b'PK\xee\xee')
damaged[26:28] = b'\xff\xff'
assert damaged.count(b'PK\x05\x06') == 1 and bytes(damaged) != whole
with open(os.path.join(out, 'damaged.zip'), 'wb') as f:
    f.write(damaged)
if subprocess.run(['unzip', '-tqq', os.path.join(out, 'damaged.zip')], capture_output=True).returncode == 0:
    sys.exit('unzip still reads damaged.zip')

subprocess.run(['genisoimage', '-quiet', '-J', '-R', '-o', os.path.join(out, 'tree.iso'),
                os.path.join(work, 'tree')], check=True)
shutil.rmtree(work)
