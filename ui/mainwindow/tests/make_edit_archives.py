"""Archives the edit, repair, test and self-extractor tests of the main window
change, made with Python's zipfile, Debian's zip, tar and 7z: a ZIP with
folder entries and a folder whose name starts another, one with comments of
the archive and of an entry, a ZIP with one entry encrypted by zip -P, a TAR,
a ZIP whose second entry has its stored data overwritten, and a solid 7z."""
import os
import shutil
import subprocess
import sys
import zipfile

out = os.path.abspath(sys.argv[1])
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
work = os.path.join(out, 'work')
os.makedirs(work)


def write(path, text):
    full = os.path.join(work, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'w') as f:
        f.write(text)


def run(*command):
    subprocess.run(list(command), cwd=work, check=True, stdout=subprocess.DEVNULL)


with zipfile.ZipFile(os.path.join(out, 'tree.zip'), 'w', zipfile.ZIP_DEFLATED) as z:
    for folder in ('docs/', 'docs/sub/', 'docs/sub/x/', 'sub/'):
        z.writestr(folder, '')
    for name in ('docs/a.txt', 'docs/sub/a.txt', 'docs/sub/x/b.txt', 'docs/subway.txt', 'sub/a', 'top.txt'):
        z.writestr(name, 'text of %s\n' % name)

# The same entries with comments: top.txt's by zipfile, the archive's by
# Debian's zip -z.
commented = os.path.join(out, 'commented.zip')
with zipfile.ZipFile(commented, 'w', zipfile.ZIP_DEFLATED) as z:
    for folder in ('docs/', 'sub/'):
        z.writestr(folder, '')
    for name in ('docs/a.txt', 'sub/a', 'top.txt'):
        info = zipfile.ZipInfo(name, (2024, 5, 6, 7, 8, 10))
        if name == 'top.txt':
            info.comment = b'old entry note'
        z.writestr(info, 'text of %s\n' % name, zipfile.ZIP_DEFLATED)
subprocess.run(['zip', '-q', '-z', commented], input=b'old archive note\n', check=True)

write('a.txt', 'secret text\n')
write('plain.txt', 'plain text\n')
run('zip', '-q', '-P', 'pw', os.path.join(out, 'enc.zip'), 'a.txt')
run('zip', '-q', os.path.join(out, 'enc.zip'), 'plain.txt')
run('tar', 'cf', os.path.join(out, 'plain.tar'), 'a.txt', 'plain.txt')
run('7z', 'a', '-bd', '-ms=on', os.path.join(out, 'solid.7z'), 'a.txt', 'plain.txt')

# Three stored entries; the middle one's data is overwritten, so that its
# CRC no longer matches while the others stay good.
crc = os.path.join(out, 'crc.zip')
with zipfile.ZipFile(crc, 'w', zipfile.ZIP_STORED) as z:
    z.writestr('one.txt', 'A' * 200)
    z.writestr('two.txt', 'B' * 200)
    z.writestr('three.txt', 'C' * 200)
shutil.copy(crc, os.path.join(out, 'clean.zip'))
data = bytearray(open(crc, 'rb').read())
at = data.find(b'B' * 200)
data[at:at + 10] = b'X' * 10
open(crc, 'wb').write(bytes(data))
shutil.rmtree(work)
