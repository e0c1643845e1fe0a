"""Files the drop tests drop onto the main window, made with Python's zipfile
and Debian's zip:

files/one.txt, files/two.txt   two plain files in one folder
open.zip                       a ZIP with notes.txt, opened before files are added
damaged.zip                    a ZIP of three texts whose headers are overwritten but the first
                               local one's signature; its end record stays, so it is one damaged
                               archive, not a split set
cut.zip                        damaged.zip cut inside its central directory: no end record,
                               and no spanning marker in front, so no split set either
setup.exe                      the stub program with a ZIP appended (zip -A fixes its offsets)
tool.exe                       the stub program alone

usage: make_drop_fixtures.py <stub.exe> <output folder>"""
import os
import shutil
import subprocess
import sys
import zipfile

stub_path, out = sys.argv[1], os.path.abspath(sys.argv[2])
shutil.rmtree(out, ignore_errors=True)
os.makedirs(os.path.join(out, 'files'))


def write(name, data):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)


write('files/one.txt', b'first dropped file\n' * 10)
write('files/two.txt', b'second dropped file\n' * 10)
with zipfile.ZipFile(os.path.join(out, 'open.zip'), 'w', zipfile.ZIP_DEFLATED) as archive:
    archive.writestr('notes.txt', 'notes of the open archive\n')

work = os.path.join(out, 'work')
os.makedirs(work)
for name in ('a.txt', 'b.txt', 'c.txt'):
    with open(os.path.join(work, name), 'w') as f:
        f.write(name * 200)
subprocess.run(['zip', '-q', os.path.join(work, 'whole.zip'), 'a.txt', 'b.txt', 'c.txt'], cwd=work, check=True)
with open(os.path.join(work, 'whole.zip'), 'rb') as f:
    whole = f.read()
# The central headers' signatures go, and so do the local headers but the
# first, whose name length is made larger than the file: nothing is left to
# rebuild a directory from. The end record stays.
damaged = bytearray(whole.replace(b'PK\x01\x02', b'PK\xee\xee'))
damaged[4:] = bytes(damaged[4:]).replace(b'PK\x03\x04', b'PK\xee\xee')
damaged[26:28] = b'\xff\xff'
damaged = bytes(damaged)
assert damaged.count(b'PK\x05\x06') == 1 and damaged != whole
write('damaged.zip', damaged)
if subprocess.run(['unzip', '-tqq', os.path.join(out, 'damaged.zip')], capture_output=True).returncode == 0:
    sys.exit('unzip still reads damaged.zip')
write('cut.zip', damaged[:whole.index(b'PK\x01\x02') + 40])

with open(stub_path, 'rb') as f:
    stub = f.read()
write('tool.exe', stub)
write('setup.exe', stub + whole)
subprocess.run(['zip', '-q', '-A', os.path.join(out, 'setup.exe')], check=True)
shutil.rmtree(work)
