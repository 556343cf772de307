#!/usr/bin/env python3
"""The command-line tool killed or interrupted while it writes: after SIGKILL at any point of an
update or a creation, another reader finds the old archive or the new one, complete, and the next
run clears what was left beside it; SIGINT, SIGTERM and SIGHUP end the tool with 128 + the signal
and leave the archive byte-identical and no temporary file.

Kill points are chosen by the progress the tool reports on its terminal, never by time.
Usage: interruption_test.py ZIPENGINE
"""
import os
import pty
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import zipfile

TOOL = os.path.abspath(sys.argv[1])
BIG = 48 << 20  # a sparse file: stored quickly, yet in many blocks of progress
PROGRESS = re.compile(rb'\] +(\d+)%  (.*?) +(\d+)%')
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what)


class Run:
    """The tool with its standard error on a terminal, where it draws its progress."""

    def __init__(self, args, cwd):
        self.master, slave = pty.openpty()
        self.process = subprocess.Popen([TOOL] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=slave)
        os.close(slave)
        self.seen = b''

    def wait_for(self, reached):
        """Reads the terminal until reached(overall, name, file) holds for a progress line;
        False when the tool ended first."""
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return False
            if not chunk:
                return False
            self.seen += chunk
            for line in self.seen.split(b'\r')[-40:]:
                m = PROGRESS.search(line)
                if m and reached(int(m.group(1)), m.group(2).decode(errors='replace'),
                                 int(m.group(3))):
                    self.seen = b''
                    return True
            self.seen = self.seen[-4096:]

    def finish(self):
        """Drains the terminal into self.seen and answers the exit status (negative: killed by
        a signal)."""
        try:
            while True:
                chunk = os.read(self.master, 65536)
                if not chunk:
                    break
                self.seen += chunk
        except OSError:
            pass
        os.close(self.master)
        return self.process.wait()


def interrupt(args, cwd, sig, reached, prepare, attempts=3):
    """Runs the tool (after prepare()) and sends it `sig` once its progress has reached a point;
    answers its exit status and what it said. The terminal holds a little output, so the tool
    may have finished by the time the test reads that point: such a round tells nothing and is
    run again."""
    for _ in range(attempts):
        prepare()
        run = Run(args, cwd)
        reached_it = run.wait_for(reached)
        if reached_it:
            run.process.send_signal(sig)
        status = run.finish()
        if reached_it and b'interrupted' in run.seen:
            return status, run.seen
    return None, b''


def signal_points():
    return lambda overall, name, file: name.endswith('big.bin') and file >= 5


def complete_set(path):
    """A split set that 7-Zip reads back whole (Python and Info-ZIP read no split sets)."""
    return os.path.exists(path) and subprocess.run(
        ['7zz', 't', path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def entries(path):
    """name -> CRC of every entry, each read back whole; None unless the archive is complete
    for Python, Info-ZIP and 7-Zip."""
    if not os.path.exists(path):
        return None
    try:
        with zipfile.ZipFile(path) as z:
            if z.testzip() is not None:
                return None
            listed = {i.filename: i.CRC for i in z.infolist()}
    except zipfile.BadZipFile:
        return None
    for command in (['unzip', '-tqq', path], ['7zz', 't', path]):
        if subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode:
            return None
    return listed


def leftovers(folder):
    return sorted(n for n in os.listdir(folder) if '.zipengine-' in n)


def make_sources(root):
    os.makedirs(os.path.join(root, 'src', 'small'))
    for i in range(150):
        with open(os.path.join(root, 'src', 'small', 'f%03d.txt' % i), 'w') as f:
            f.write(('entry %d of the old archive\n' % i) * 20)
    for name in ('old.bin', 'big.bin'):
        with open(os.path.join(root, 'src', name), 'wb') as f:
            f.truncate(BIG)


def tool(args, cwd):
    return subprocess.run([TOOL] + args, cwd=cwd, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)


# Kill points: the first progress shown, the replaced small file done (the copy of the old
# entries follows), then the big file at several stages.
KILL_POINTS = [
    ('start', lambda overall, name, file: True),
    ('after f001', lambda overall, name, file: name.endswith('f001.txt') and file >= 100),
    ('big 10%', lambda overall, name, file: name.endswith('big.bin') and file >= 10),
    ('big 50%', lambda overall, name, file: name.endswith('big.bin') and file >= 50),
    ('big 90%', lambda overall, name, file: name.endswith('big.bin') and file >= 90),
    ('big 99%', lambda overall, name, file: name.endswith('big.bin') and file >= 99),
]


def test_update(root):
    src = os.path.join(root, 'src')
    base = os.path.join(root, 'base.zip')
    r = tool(['add', '--level', '0', base, 'small', 'old.bin'], src)
    check(r.returncode == 0, 'making the old archive: ' + r.stderr.decode())
    old = entries(base)
    with open(os.path.join(src, 'small', 'f001.txt'), 'a') as f:
        f.write('changed\n')
    work = os.path.join(root, 'update')
    os.makedirs(work)
    archive = os.path.join(work, 'a.zip')
    new = None
    for point, reached in KILL_POINTS:
        shutil.copy(base, archive)
        run = Run(['add', '--level', '0', '--base', src, archive, 'small/f001.txt', 'big.bin'],
                  work)
        got_there = run.wait_for(reached)
        run.process.kill()
        run.finish()
        found = entries(archive)
        check(found is not None, 'update killed at %s: a.zip is not complete' % point)
        if found is not None and found != old:
            new = new or found
            check(found == new, 'update killed at %s: neither the old nor the new archive' % point)
            check('big.bin' in found, 'update killed at %s: a new archive without big.bin' % point)
        if not got_there:
            check(found != old, 'update at %s: the tool ended, but the archive is the old one'
                  % point)
        # The next run on the archive clears what the killed one left.
        r = tool(['list', archive], work)
        check(r.returncode == 0, 'list after a kill at %s' % point)
        check(leftovers(work) == [], 'left after the next run (%s): %s' % (point, leftovers(work)))

    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        with open(base, 'rb') as f:
            before = f.read()
        status, said = interrupt(['add', '--level', '0', '--base', src, archive,
                                  'small/f001.txt', 'big.bin'], work, sig, signal_points(),
                                 lambda: shutil.copy(base, archive))
        check(status == 128 + sig, '%s: exit status %s, not %d' % (sig.name, status, 128 + sig))
        check(b'a.zip is left as it was' in said, '%s: the tool said %r' % (sig.name, said[-200:]))
        with open(archive, 'rb') as f:
            check(f.read() == before, '%s: the archive changed' % sig.name)
        check(leftovers(work) == [], '%s: left %s' % (sig.name, leftovers(work)))


def volumes(folder):
    return sorted(n for n in os.listdir(folder) if re.fullmatch(r'n\.z\d\d', n, re.I))


def test_creation(root, split):
    src = os.path.join(root, 'src')
    work = os.path.join(root, 'split' if split else 'single')
    os.makedirs(work)
    archive = os.path.join(work, 'n.zip')
    options = ['--split', '4m', '--replace-volumes'] if split else []
    args = ['add', '--level', '0', '--base', src] + options + [archive, 'small', 'big.bin']
    kind = 'split set' if split else 'new archive'
    for point, reached in KILL_POINTS[:1] + KILL_POINTS[2:]:
        run = Run(args, work)
        run.wait_for(reached)
        run.process.kill()
        run.finish()
        whole = complete_set(archive) if split else entries(archive) is not None
        if os.path.exists(archive):
            check(whole, '%s killed at %s: n.zip is not complete' % (kind, point))
        elif split:
            # Volumes take their names one after the other once the set is complete: a kill
            # between two renames leaves the first ones named and the rest, with the last
            # volume's, under temporary names. Otherwise no volume carries a name.
            named = volumes(work)
            check(named == [] or len(leftovers(work)) > 0,
                  '%s killed at %s: volumes %s without their set' % (kind, point, named))
        # The next run on the archive clears the leftovers and makes it whole.
        for name in volumes(work) + (['n.zip'] if os.path.exists(archive) else []):
            os.remove(os.path.join(work, name))
        r = tool(args, work)
        check(r.returncode == 0, '%s after a kill at %s: %s' % (kind, point, r.stderr.decode()))
        whole = complete_set(archive) if split else entries(archive) is not None
        check(whole, '%s made after a kill at %s' % (kind, point))
        check(leftovers(work) == [], '%s: left after the next run (%s): %s'
              % (kind, point, leftovers(work)))
        for name in os.listdir(work):
            os.remove(os.path.join(work, name))

    def empty_work():
        for name in os.listdir(work):
            os.remove(os.path.join(work, name))

    status, said = interrupt(args, work, signal.SIGINT, signal_points(), empty_work)
    check(status == 130, '%s: SIGINT ends with %s, not 130' % (kind, status))
    check(b'n.zip was not made' in said, '%s: the tool said %r' % (kind, said[-200:]))
    check(os.listdir(work) == [], '%s: SIGINT left %s' % (kind, os.listdir(work)))


def main():
    root = tempfile.mkdtemp(prefix='zip-interrupt-')
    try:
        make_sources(root)
        test_update(root)
        test_creation(root, split=False)
        test_creation(root, split=True)
    finally:
        shutil.rmtree(root)
    print('%d passed, %d failed' % (0, 1) if failures else '1 passed, 0 failed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
