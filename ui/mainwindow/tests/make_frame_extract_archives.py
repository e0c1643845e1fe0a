"""Archives the frame's extract-command and command-state tests open, made
on the host: ten files at the root as a ZIP by Debian's zip and as a 7z by
Debian's 7z; the same files by Python's zipfile as an archive named ".kob"
and one without any extension; two files in a subfolder; one file by Debian's gzip; a ZIP split by 7z
into ".001" volumes; and an ISO image by genisoimage."""
import os
import shutil
import subprocess
import sys
import zipfile

out = os.path.abspath(sys.argv[1])
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
work = os.path.join(out, 'work')
ten = os.path.join(work, 'ten')
os.makedirs(ten)

NAMES = ['f%02d.txt' % n for n in range(1, 11)]
for name in NAMES:
    with open(os.path.join(ten, name), 'w') as f:
        f.write('text of %s\n' % name * (3 + NAMES.index(name)))


def run(*command, cwd=ten):
    subprocess.run(list(command), cwd=cwd, check=True, stdout=subprocess.DEVNULL)


run('zip', '-q', os.path.join(out, 'ten.zip'), *NAMES)
run('7z', 'a', '-bd', '-y', os.path.join(out, 'ten.7z'), *NAMES)
for name in ('ten.kob', 'ten'):
    with zipfile.ZipFile(os.path.join(out, name), 'w', zipfile.ZIP_DEFLATED) as z:
        for entry in NAMES:
            z.write(os.path.join(ten, entry), entry)
with open(os.path.join(out, 'one.txt.gz'), 'wb') as f:
    subprocess.run(['gzip', '-c', os.path.join(ten, NAMES[0])], check=True, stdout=f)
with zipfile.ZipFile(os.path.join(out, 'nested.zip'), 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('docs/a.txt', 'a\n')
    z.writestr('docs/b.txt', 'b\n')
with open(os.path.join(work, 'blob.bin'), 'wb') as f:
    f.write(os.urandom(150 * 1024))
run('7z', 'a', '-bd', '-y', '-tzip', '-mx=0', '-v64k', os.path.join(out, 'split.zip'), 'blob.bin', cwd=work)
run('genisoimage', '-quiet', '-o', os.path.join(out, 'ten.iso'), '-J', '-r', ten, cwd=work)
shutil.rmtree(work)
