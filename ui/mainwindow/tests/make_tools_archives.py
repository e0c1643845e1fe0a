"""Archives the shell-command mode's test, repair and self-extractor words
read, made with Debian's zip, tar and bzip2 and Python's zipfile.

clean.zip two deflated texts; flipped.zip a stored entry with one data byte
changed, so its checksum fails; t.tar.gz a tar of two texts; none.dat a text
no format reads; cut.zip three entries whose central directory breaks off
half way; photos.tbz2 a bzip2-compressed tar and plain.bz2 a bzip2-compressed
text; cut.7z the first half of a 7z archive; empty.zip no entries at
all."""
import os
import shutil
import struct
import subprocess
import sys
import zipfile

out = os.path.abspath(sys.argv[1])
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
work = os.path.join(out, 'work')


def tree(*paths):
    shutil.rmtree(work, ignore_errors=True)
    for path in paths:
        full = os.path.join(work, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w') as f:
            f.write(('text of %s\n' % path) * 40)


def run(*command):
    subprocess.run(list(command), cwd=work, check=True, stdout=subprocess.DEVNULL)


tree('one.txt', 'two.txt')
run('zip', '-q', os.path.join(out, 'clean.zip'), 'one.txt', 'two.txt')

with zipfile.ZipFile(os.path.join(out, 'flipped.zip'), 'w', zipfile.ZIP_STORED) as z:
    z.writestr('data.txt', 'the bytes the checksum covers\n' * 20)
with open(os.path.join(out, 'flipped.zip'), 'r+b') as f:
    # The stored text begins right after the local header and its name.
    f.seek(30 + len('data.txt') + 5)
    byte = f.read(1)
    f.seek(-1, 1)
    f.write(bytes([byte[0] ^ 0x20]))

tree('t/one.txt', 't/two.txt')
run('tar', 'czf', os.path.join(out, 't.tar.gz'), 't')

with open(os.path.join(out, 'none.dat'), 'w') as f:
    f.write('nothing any archive format takes, only words\n' * 30)

tree('cut/a.txt', 'cut/b.txt', 'cut/c.txt')
whole = os.path.join(work, 'cut.zip')
run('zip', '-qr', whole, 'cut')
with open(whole, 'rb') as f:
    data = f.read()
end = data.rfind(b'PK\x05\x06')
directory = struct.unpack('<I', data[end + 16:end + 20])[0]
with open(os.path.join(out, 'cut.zip'), 'wb') as f:
    f.write(data[:directory + (end - directory) // 2])

tree('photos/p1.txt', 'photos/p2.txt')
run('tar', 'cjf', os.path.join(out, 'photos.tbz2'), 'photos')
shutil.copy(os.path.join(work, 'photos', 'p1.txt'), os.path.join(out, 'plain'))
subprocess.run(['bzip2', '-f', os.path.join(out, 'plain')], check=True)

tree('seven/a.txt', 'seven/b.txt')
whole = os.path.join(work, 'cut.7z')
run('7z', 'a', '-bd', whole, 'seven')
with open(whole, 'rb') as f:
    data = f.read()
with open(os.path.join(out, 'cut.7z'), 'wb') as f:
    f.write(data[:len(data) // 2])

with zipfile.ZipFile(os.path.join(out, 'empty.zip'), 'w'):
    pass

shutil.rmtree(work)
