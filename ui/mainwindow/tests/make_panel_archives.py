"""Archives the main window panels' tests open, made with Python's zipfile,
Debian's zip (-z for the comment) and 7z (the encrypted entry):

panels.zip: a/b/c.txt, a/d.txt, docs/x.docx, .profile, report.txt encrypted
by 7z with the password "pw", and the comment "Panel comment" and
"second line" on two lines.
only.zip: x/y/z.txt alone, without comment.
images.zip: pic.png (8 x 8) and notes.txt."""
import os
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

out = os.path.abspath(sys.argv[1])
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
work = os.path.join(out, 'work')
os.makedirs(work)


def png(width, height):
    rows = b''.join(b'\0' + bytes((40, 120, 200)) * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


panels = os.path.join(out, 'panels.zip')
with zipfile.ZipFile(panels, 'w', zipfile.ZIP_DEFLATED) as z:
    for name in ('a/b/c.txt', 'a/d.txt', 'docs/x.docx', '.profile'):
        z.writestr(name, 'text of %s\n' % name)
with open(os.path.join(work, 'report.txt'), 'w') as f:
    f.write('secret report\n')
subprocess.run(['7z', 'a', '-bd', '-tzip', '-ppw', panels, 'report.txt'], cwd=work, check=True,
               stdout=subprocess.DEVNULL)
subprocess.run(['zip', '-q', '-z', panels], input=b'Panel comment\nsecond line\n', check=True)

with zipfile.ZipFile(os.path.join(out, 'only.zip'), 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('x/y/z.txt', 'only entry\n')

with zipfile.ZipFile(os.path.join(out, 'images.zip'), 'w', zipfile.ZIP_STORED) as z:
    z.writestr('pic.png', png(8, 8))
    z.writestr('notes.txt', 'notes\n')

shutil.rmtree(work)
