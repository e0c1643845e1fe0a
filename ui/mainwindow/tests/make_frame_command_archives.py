"""Archives the frame-command tests open, made by Debian's zip and 7z and
Python's zipfile: ten.zip with ten text files and an archive comment, made
by zip; seven.7z with the same ten files, made by 7z; damaged.zip, a ZIP of
zip's whose central and local header signatures are overwritten but the
first local one, whose name length is made larger than the file, so it
opens as one damaged archive with nothing to rebuild its directory from;
lone.bz2, one bzip2 stream of a text written by Python; big.zip, 200,000
random bytes stored by zip, to be split; split.zip.001 to .004, the same
bytes in a ZIP that 7z splits into volumes of 64 KiB; setup.zip, the stub
program given as the second argument stored as its installer "setup.exe";
mixed.zip, about 5 MiB deflated by Python's zipfile: two files of random
bytes, a long text, and small texts between them, to be split into volumes;
and add/, two loose files to add."""
import bz2
import os
import random
import shutil
import subprocess
import sys
import zipfile

out = os.path.abspath(sys.argv[1])
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
work = os.path.join(out, 'work')
os.makedirs(work)

names = ['file%d.txt' % n for n in range(10)]
for index, name in enumerate(names):
    with open(os.path.join(work, name), 'w') as f:
        f.write('line %d\n' % index * (index + 1))
subprocess.run(['zip', '-q', '-z', os.path.join(out, 'ten.zip')] + names, cwd=work, check=True,
               input=b'the first comment\n')
subprocess.run(['7z', 'a', '-bd', '-bso0', os.path.join(out, 'seven.7z')] + names, cwd=work, check=True)
with zipfile.ZipFile(os.path.join(out, 'ten.zip')) as archive:
    assert archive.namelist() == names and archive.comment == b'the first comment'

subprocess.run(['zip', '-q', os.path.join(work, 'whole.zip'), 'file0.txt', 'file1.txt'], cwd=work, check=True)
with open(os.path.join(work, 'whole.zip'), 'rb') as f:
    whole = f.read()
damaged = bytearray(whole.replace(b'PK\x01\x02', b'PK\xee\xee'))
damaged[4:] = bytes(damaged[4:]).replace(b'PK\x03\x04', b'PK\xee\xee')
damaged[26:28] = b'\xff\xff'
assert damaged.count(b'PK\x05\x06') == 1
with open(os.path.join(out, 'damaged.zip'), 'wb') as f:
    f.write(damaged)
if subprocess.run(['unzip', '-tqq', os.path.join(out, 'damaged.zip')], capture_output=True).returncode == 0:
    sys.exit('unzip still reads damaged.zip')

with open(os.path.join(work, 'random.bin'), 'wb') as f:
    f.write(random.Random(81).randbytes(200000))
subprocess.run(['zip', '-q', '-0', os.path.join(out, 'big.zip'), 'random.bin'], cwd=work, check=True)

subprocess.run(['7z', 'a', '-bd', '-bso0', '-y', '-tzip', '-mx=0', '-v64k', os.path.join(out, 'split.zip'),
                'random.bin'], cwd=work, check=True)
assert os.path.exists(os.path.join(out, 'split.zip.004'))

generator = random.Random(99)
with zipfile.ZipFile(os.path.join(out, 'mixed.zip'), 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('noise/one.bin', generator.randbytes(1536 * 1024))
    for index in range(12):
        z.writestr('small/note%02d.txt' % index, ('note %d ' % index) * (300 * index + 1))
    z.writestr('noise/two.bin', generator.randbytes(1024 * 1024 + 4321))
    words = ['archive', 'volume', 'split', 'size', 'byte', 'header', 'entry', 'block']
    z.writestr('long.txt', ' '.join(generator.choice(words) for _ in range(400000)))
    z.writestr('tail.bin', generator.randbytes(70000))
with zipfile.ZipFile(os.path.join(out, 'mixed.zip')) as z:
    assert z.testzip() is None and len(z.namelist()) == 16

if len(sys.argv) > 2 and os.path.exists(sys.argv[2]):
    with zipfile.ZipFile(os.path.join(out, 'setup.zip'), 'w', zipfile.ZIP_DEFLATED) as z:
        z.write(sys.argv[2], 'setup.exe')
        z.writestr('readme.txt', 'read me first\n')

with open(os.path.join(out, 'lone.bz2'), 'wb') as f:
    f.write(bz2.compress(b'one stream of text\n' * 20))

os.makedirs(os.path.join(out, 'add'))
for name, text in (('added-one.txt', 'one added\n'), ('added-two.txt', 'two added\n')):
    with open(os.path.join(out, 'add', name), 'w') as f:
        f.write(text)
shutil.rmtree(work)
