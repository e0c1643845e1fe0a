#!/usr/bin/env python3
"""The long fixed-seed repair run: drives engine_RepairBenchmark under Wine in
batches over damaged copies of the small archive of the conversion tests and
tests every archive a repair wrote with Debian's unzip. A batch that hangs is
stopped and named by the round in its progress file, as is one that crashes;
the run goes on after that round. Prints the figures and answers 1 when any
round crashed, hung or wrote an archive unzip rejects.

usage: RepairBenchmarkRun.py <build folder> [count] [batch] [seed]
"""

import os
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MAKE_SOURCES = os.path.join(HERE, "..", "tests", "convertjobs", "make_sources.py")


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    batch = int(sys.argv[3]) if len(sys.argv) > 3 else 500
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 20261214

    work = os.path.join(build, "repair-run")
    sources = os.path.join(work, "sources")
    archive = os.path.join(sources, "small.zip")
    if not os.path.exists(archive):
        subprocess.run([sys.executable, MAKE_SOURCES, sources], check=True)
    output = os.path.join(work, "out")
    os.makedirs(output, exist_ok=True)
    program = os.path.join(build, "benchmarks", "engine_RepairBenchmark.exe")
    runner = os.path.join(build, "wine-run")

    crashed, hung, rejected, salvaged, others = [], [], [], 0, {}
    lines = []
    round_ = 0
    while round_ < count:
        size = min(batch, count - round_)
        for name in os.listdir(output):
            os.remove(os.path.join(output, name))
        command = [runner, program, windows_path(archive), windows_path(output), str(size), str(seed), str(round_)]
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
        try:
            out, err = process.communicate(timeout=60 + size * 2)
            finished = process.returncode == 0 and b"repairs " in out
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            out, err = process.communicate()
            finished = None
        progress = os.path.join(output, "progress.txt")
        stopped_at = int(open(progress).read().strip()) if os.path.exists(progress) else None
        for name in sorted(os.listdir(output)):
            # The archive of a round that crashed or hung is unfinished by its nature.
            if name.startswith("r") and name.endswith(".zip") and (finished or name != f"r{stopped_at}.zip"):
                test = subprocess.run(["unzip", "-tq", os.path.join(output, name)], capture_output=True)
                if test.returncode != 0:
                    rejected.append(int(name[1:-4]))
        if finished:
            text = out.decode("utf-16-le", "replace") if b"\0" in out else out.decode("utf-8", "replace")
            for line in text.splitlines():
                if line.startswith("repairs "):
                    salvaged += int(line.split("salvaged ")[1].split(",")[0])
                    lines.append(line)
                elif line.startswith("answered "):
                    word, times = line[len("answered "):].split(": ")
                    others[word] = others.get(word, 0) + int(times)
            round_ += size
        else:
            where = stopped_at if stopped_at is not None else round_
            (hung if finished is None else crashed).append(where)
            print(f"round {where}: {'hung' if finished is None else 'crashed'} {err[-400:]!r}", flush=True)
            round_ = where + 1
        print(f"{round_} of {count} rounds done", flush=True)

    print(f"rounds {count}, salvaged {salvaged}, crashed {len(crashed)} {crashed[:20]}, hung {len(hung)} "
          f"{hung[:20]}, rejected by unzip {len(rejected)} {rejected[:20]}")
    for word, times in sorted(others.items()):
        print(f"  repair answered {word}: {times}")
    if lines:
        times = [float(line.split(", ")[-1].split(" ms")[0]) for line in lines]
        print(f"  {sum(times) / len(times):.2f} ms per repair on average over the batches")
    return 1 if crashed or hung or rejected else 0


if __name__ == "__main__":
    sys.exit(main())
