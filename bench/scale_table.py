#!/usr/bin/python3
"""The scale table: the program's main flows over databases of 100,000, 1,000,000 and
10,000,000 values, each as a whole process (start-up and opening a form through the
windows, offscreen; the rest through zelvan-cli), with its time and its peak resident
memory. Medians of three runs.

Usage: scale_table.py BUILD_DIR [WORK_DIR] [SIZES...]   (sizes default: 100000 1000000 10000000)

The data sets are made here: the demo database, the large form (40 x 300) of the demo
organisation with its values, and the given number of values of other organisations.
"""
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import time
import zipfile

build = os.path.abspath(sys.argv[1])
work = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.join(build, "scale-table")
sizes = [int(s) for s in sys.argv[3:]] or [100_000, 1_000_000, 10_000_000]
cli = os.path.join(build, "zelvan-cli")
env = dict(os.environ, QT_QPA_PLATFORM="offscreen")


def measured(args):
    """(seconds, peak RSS MiB, stdout) of a process started and reaped here."""
    read, write = os.pipe()
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        os.close(read)
        os.dup2(write, 1)
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 2)
        try:
            os.execve(args[0], args, env)
        finally:
            os._exit(127)
    os.close(write)
    chunks = []
    while True:
        chunk = os.read(read, 65536)
        if not chunk:
            break
        chunks.append(chunk)
    os.close(read)
    _, status, usage = os.wait4(pid, 0)
    seconds = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(args)} failed with {os.waitstatus_to_exitcode(status)}")
    return seconds, usage.ru_maxrss / 1024, b"".join(chunks).decode(errors="replace")


def median_of(runs, prepare=None, internal=False):
    times, peaks = [], []
    for _ in range(3):
        if prepare:
            prepare()
        seconds, peak, out = measured(runs())
        times.append(float(out.strip()) / 1000 if internal else seconds)
        peaks.append(peak)
    return statistics.median(times), max(peaks)


def remove_backups(db):
    shutil.rmtree(os.path.join(db, "backup"), ignore_errors=True)


rows = []
for size in sizes:
    place = os.path.join(work, str(size))
    shutil.rmtree(place, ignore_errors=True)
    db, out, medium, upd = (os.path.join(place, p) for p in ("db", "out", "medium", "update"))
    os.makedirs(out)
    subprocess.run([cli, "demo", db], check=True, stdout=subprocess.DEVNULL)
    config = os.path.join(place, "Local_Zelvan.ini")
    ftp = os.path.join(place, "ftp")
    os.makedirs(ftp)
    with open(config, "w") as f:
        f.write(f"DB_Dir={db}\r\nFTP_Directory={ftp}\r\n")
    # The configuration's copy that an export takes to the medium.
    shutil.copy(config, ftp)
    made = time.monotonic()
    subprocess.run([os.path.join(build, "bench", "scale_fill"), db, str(size), out], check=True)
    print(f"{size:>10,} values made in {time.monotonic() - made:.0f} s", file=sys.stderr)
    xlsx = [os.path.join(out, "a.xlsx"), os.path.join(out, "b.xlsx")]
    common = ["--db", db, "--config", config]
    subprocess.run([cli, "import-xlsx", "--db", db, "--form", "500", "--in", xlsx[0], "--yes"],
                   check=True, stdout=subprocess.DEVNULL)
    # The department's update: a fresh demo database's structures (without values, which
    # an update would put in place of the user's), in an archive on a medium.
    fresh = os.path.join(place, "fresh")
    subprocess.run([cli, "demo", fresh], check=True, stdout=subprocess.DEVNULL)
    structures = sqlite3.connect(os.path.join(fresh, "zelvan.sqlite"))
    structures.execute("drop table ZNACHENIE")
    structures.commit()
    structures.execute("vacuum")
    structures.close()
    os.makedirs(os.path.join(upd, "LZelvan_Data", "Out_Zelvan_Files"))
    with zipfile.ZipFile(os.path.join(upd, "LZelvan_Data", "Out_Zelvan_Files", "update.zip"), "w",
                         zipfile.ZIP_DEFLATED) as archive:
        archive.write(os.path.join(fresh, "zelvan.sqlite"), "zelvan.sqlite")
    os.makedirs(medium)

    turn = [0]

    def next_workbook():
        turn[0] += 1
        return xlsx[turn[0] % 2]

    figures = {
        "start-up": median_of(lambda: [os.path.join(build, "bench", "startup_probe"), config]),
        "open a 40x300 form": median_of(lambda: [os.path.join(build, "bench", "open_probe"), db],
                                        internal=True),
        "one-form control": median_of(lambda: [cli, "control", "--db", db, "--form", "101"]),
        "cross-form control": median_of(lambda: [cli, "cross-control", "--db", db, "--type", "1"]),
        "save 11,324 values (import)": median_of(
            lambda: [cli, "import-xlsx", "--db", db, "--form", "500", "--in", next_workbook(), "--yes"]),
        "export": median_of(lambda: [cli, "export", *common, "--medium", medium, "--yes"],
                            prepare=lambda: (shutil.rmtree(medium), os.makedirs(medium))),
        "return": median_of(lambda: [cli, "return", *common, "--medium", medium, "--yes"],
                            prepare=lambda: remove_backups(db)),
        "update": median_of(lambda: [cli, "update", *common, "--medium", upd, "--yes", "--allow-older"],
                            prepare=lambda: remove_backups(db)),
    }
    remove_backups(db)
    exported = os.path.join(medium, "LZelvan_Data", "In_Zelvan_Files", "AllDataFiles", "zelvan.sqlite")
    print(f"{size:>10,} values: the exported database is {os.path.getsize(exported) / 2**20:.0f} MiB",
          file=sys.stderr)
    rows.append((size, figures))

names = list(rows[0][1])
print(f"{'figure':30}" + "".join(f"{size:>22,}" for size, _ in rows))
for name in names:
    cells = "".join(f"{figures[name][0] * 1000:>11.0f} ms {figures[name][1]:>5.0f} MiB" for _, figures in rows)
    print(f"{name:30}{cells}")
