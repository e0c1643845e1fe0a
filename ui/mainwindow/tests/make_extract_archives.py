"""Archives the main window's extraction tests read, made with Debian's zip,
7z and tar and Python's zipfile: one tree as ZIP, 7z, .tar.gz and .tar; ZIPs for
the do-not-extract list and the suspicious-file warning; a ZIP split by 7z
into ".001" volumes; documents and images for extract-and-run, one of them
encrypted with AES-256 by 7z; a ZIP holding the stub program (the second argument)
as its installer "tools/setup.exe", and once more under names Windows cannot hold."""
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


def write(path, data):
    full = os.path.join(work, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'wb') as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def run(*command):
    subprocess.run(list(command), cwd=work, check=True, stdout=subprocess.DEVNULL)


for name in ('docs/a.txt', 'docs/sub/b.txt', 'docs/sub/deep/c.txt', 'top.txt', 'media/song.mp3'):
    write('tree/' + name, 'text of %s\n' % name)
tree = os.path.join(work, 'tree')
subprocess.run(['zip', '-qr', os.path.join(out, 'tree.zip'), '.'], cwd=tree, check=True)
subprocess.run(['7z', 'a', '-bd', '-y', os.path.join(out, 'tree.7z'), '.'], cwd=tree, check=True,
               stdout=subprocess.DEVNULL)
subprocess.run(['tar', 'czf', os.path.join(out, 'tree.tar.gz'), '.'], cwd=tree, check=True)
subprocess.run(['tar', 'cf', os.path.join(out, 'tree.tar'), '.'], cwd=tree, check=True)


def zip_of(name, entries):
    with zipfile.ZipFile(os.path.join(out, name), 'w', zipfile.ZIP_DEFLATED) as z:
        for entry in entries:
            z.writestr(entry, 'text of %s\n' % entry)


zip_of('screen.zip', ['x.exe', 'y.ex', 'z', 'a.txt'])
zip_of('excluded.zip', ['x.exe', 'w.bat'])
zip_of('double.zip', ['a.txt', 'report.pdf.exe', 'b.txt'])
zip_of('watched.zip', ['a.txt', 'tools/run.wsf', 'b.txt'])
zip_of('media.zip', ['p1.png', 'p2.png', 'p3.png', 's1.mp3', 's2.mp3', 'v.mp4', 'notes.txt', 'setup.exe'])
zip_of('pattern.zip', ['a.txt', 'photo.jpg' + ' ' * 8 + '.exe', 'b.txt'])

# Incompressible data, so that the store makes three volumes.
write('split/blob.bin', os.urandom(150 * 1024))
subprocess.run(['7z', 'a', '-bd', '-y', '-tzip', '-mx=0', '-v64k', os.path.join(out, 'split.zip'), 'blob.bin'],
               cwd=os.path.join(work, 'split'), check=True, stdout=subprocess.DEVNULL)

# One entry plain, one encrypted with ZipCrypto by Debian's zip.
write('locked/plain.txt', 'plain\n')
write('locked/secret.txt', 'secret\n')
subprocess.run(['zip', '-q', os.path.join(out, 'locked.zip'), 'plain.txt'], cwd=os.path.join(work, 'locked'), check=True)
subprocess.run(['zip', '-q', '-P', 'Pw1234', os.path.join(out, 'locked.zip'), 'secret.txt'],
               cwd=os.path.join(work, 'locked'), check=True)

# A document of a type of the test's own for extract-and-run and its edit
# stored back; the same as an AES-256 entry made by 7z.
write('edit/doc.tst', 'the document\n')
subprocess.run(['zip', '-q', os.path.join(out, 'edit.zip'), 'doc.tst'], cwd=os.path.join(work, 'edit'), check=True)
subprocess.run(['7z', 'a', '-bd', '-y', '-tzip', '-pAes256pw', '-mem=AES256', os.path.join(out, 'aes.zip'), 'doc.tst'],
               cwd=os.path.join(work, 'edit'), check=True, stdout=subprocess.DEVNULL)

# A document of a type no program is registered for; names Windows cannot
# hold in a file name, as other systems' tools store them.
zip_of('unassociated.zip', ['notes.mkqz'])
zip_of('unsafe.zip', ['pipe|name.txt', 'a:b.txt', 'q"uote.txt', 'con.txt', 'aux', 'nul.txt', 'dir/star*.txt'])

# Images for the image viewer's shortcut: a plain name and a name holding a
# double quote; the plain one once more as the single volume of a ".001" set.
zip_of('pictures.zip', ['p.png', 'say "cheese".png'])
write('pictures/p.png', 'text of p.png\n')
subprocess.run(['7z', 'a', '-bd', '-y', '-tzip', '-v1m', os.path.join(out, 'volume.zip'), 'p.png'],
               cwd=os.path.join(work, 'pictures'), check=True, stdout=subprocess.DEVNULL)

if len(sys.argv) > 2 and os.path.exists(sys.argv[2]):
    with zipfile.ZipFile(os.path.join(out, 'setup.zip'), 'w', zipfile.ZIP_DEFLATED) as z:
        z.write(sys.argv[2], 'tools/setup.exe')
        z.writestr('readme.txt', 'read me first\n')
    # The same installer under names Windows cannot hold.
    for archive, name in [('unsafe-setup.zip', 'set|up/setup.exe'), ('dot-setup.zip', 'setup./setup.exe'),
                          ('control-setup.zip', 'set\x01up/setup.exe')]:
        with zipfile.ZipFile(os.path.join(out, archive), 'w', zipfile.ZIP_DEFLATED) as z:
            z.write(sys.argv[2], name)
shutil.rmtree(work)
