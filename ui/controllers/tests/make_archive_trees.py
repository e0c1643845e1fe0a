"""Archives the archive-folder tests read through the engine, made with the
host's own tools: zip, Python's zipfile, tar and 7z."""
import os
import shutil
import subprocess
import sys
import zipfile

out = sys.argv[1]
shutil.rmtree(out, ignore_errors=True)
tree = os.path.join(out, 'tree')
os.makedirs(os.path.join(tree, 'a', 'b'))
os.makedirs(os.path.join(tree, 'e'))
for name, text in (('a/b/c.txt', 'c'), ('d.txt', 'd')):
    with open(os.path.join(tree, name), 'w') as f:
        f.write(text)


def run(*args, cwd=tree):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


run('zip', '-q', '-r', os.path.join(out, 'tree.zip'), 'a', 'd.txt', 'e')
run('tar', '-cf', os.path.join(out, 'tree.tar'), 'a', 'd.txt', 'e')
run('7z', 'a', '-bd', os.path.join(out, 'tree.7z'), 'a', 'd.txt', 'e')

with zipfile.ZipFile(os.path.join(out, 'case.zip'), 'w') as archive:
    archive.writestr('Docs/x.txt', 'x')
    archive.writestr('docs/y.txt', 'y')

with open(os.path.join(tree, 'secret.txt'), 'w') as f:
    f.write('s')
run('zip', '-q', '-P', 'pass', os.path.join(out, 'crypt.zip'), 'secret.txt')
run('zip', '-q', os.path.join(out, 'crypt.zip'), 'd.txt')
