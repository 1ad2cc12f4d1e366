#!/usr/bin/env python3
"""The stack trace's memory: the peak RSS of a stop with a trace, on the
program's own debug file as Debian ships it (compressed) and on each hostile
file the trace passes over, and the machine's memory taken by 30 concurrent
stops on a decompression bomb; and how long each stop takes, which the tests
leave to this table.

    python3 bench/trace_memory.py [PROGRAM [PROBE]]    (default build/release/quill_rig)

PROBE, the tests' program of the trace (build/dev/tests/trace_probe), adds
the row of a reader that never answers. Each run has a /usr/lib/debug of its
own, in a private mount namespace (unshare -m as root, unshare -Urm as a
user; in a chroot, tests/packaging/make_mounts_private.py makes its mounts
private). The peak RSS is that of the program or of its reader, whichever
is larger (the kernel folds a waited-for child's peak into its parent's);
the program alone is the first row.
"""
import os
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

PROGRAM = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release/quill_rig")
PROBE = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
UNSHARE = ["unshare", "-m", "--propagation", "unchanged"] if os.geteuid() == 0 else ["unshare", "-Urm"]
PRIVATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "packaging",
                       "make_mounts_private.py")


def sections(data):
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shnum, shstrndx = struct.unpack_from("<HH", data, 0x3C)
    headers = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + 64 * i) for i in range(shnum)]
    names = headers[shstrndx][4]
    out = {}
    for i, h in enumerate(headers):
        end = data.index(b"\0", names + h[0])
        out[data[names + h[0]:end].decode()] = (shoff + 64 * i, h)
    return out


def set_section(data, name, offset=None, size=None, flags=None):
    at, h = sections(data)[name]
    h = list(h)
    if flags is not None:
        h[2] = flags
    if offset is not None:
        h[4] = offset
    if size is not None:
        h[5] = size
    data[at:at + 64] = struct.pack("<IIQQQQIIQQ", *h)


def build_id(path):
    data = open(path, "rb").read()
    _, h = sections(data)[".note.gnu.build-id"]
    return data[h[4] + 16:h[4] + h[5]].hex()


def objcopy(*args):
    subprocess.run(["objcopy", *args], check=True)


def bomb(debug, inflated, names=(".debug_info",)):
    """`debug` with its sections `names` (those it has) zlib sections that each inflate to
    `inflated` zero bytes."""
    data = bytearray(open(debug, "rb").read())
    z = zlib.compressobj(9)
    stream = b""
    chunk = bytes(1 << 24)
    left = inflated
    while left > 0:
        stream += z.compress(chunk[:min(left, len(chunk))])
        left -= min(left, len(chunk))
    stream += z.flush()
    contents = struct.pack("<IIQQ", 1, 0, inflated, 1) + stream
    for name in names:
        if name in sections(data):
            set_section(data, name, offset=len(data), size=len(contents), flags=0x800)
            data += contents
    return bytes(data)


def retyped(data, name, sh_type):
    """`data` with the section `name` typed `sh_type`."""
    data = bytearray(data)
    at, h = sections(data)[name]
    data[at + 4:at + 8] = struct.pack("<I", sh_type)
    return bytes(data)


def gnu_bomb(debug, inflated):
    """`debug` with its .debug_info a .zdebug_info bomb: "ZLIB", the size, the stream."""
    data = bytearray(bomb(debug, inflated))
    at, h = sections(data)[".debug_info"]
    contents = b"ZLIB" + struct.pack(">Q", inflated) + bytes(data[h[4] + 24:h[4] + h[5]])
    shoff, = struct.unpack_from("<Q", data, 0x28)
    names_at = shoff + 64 * struct.unpack_from("<H", data, 0x3E)[0]
    names = list(struct.unpack_from("<IIQQQQIIQQ", data, names_at))
    table = bytes(data[names[4]:names[4] + names[5]]) + b".zdebug_info\0"
    header = [names[5], h[1], h[2] & ~0x800, h[3], len(data), len(contents), *h[6:]]
    data[at:at + 64] = struct.pack("<IIQQQQIIQQ", *header)
    data += contents
    names[4], names[5] = len(data), len(table)
    data[names_at:names_at + 64] = struct.pack("<IIQQQQIIQQ", *names)
    return bytes(data + table)


def debug_path(work):
    bid = build_id(PROGRAM)
    return f"{work}/lib-debug/.build-id/{bid[:2]}/{bid[2:]}.debug"


def with_alternate(work, debug, path):
    open(f"{work}/altlink", "wb").write(path.encode() + bytes(21))
    objcopy("--add-section", f".gnu_debugaltlink={work}/altlink", debug, f"{work}/alt.debug")
    return open(f"{work}/alt.debug", "rb").read()


def place(work, debug=None, sparse_to=0):
    """Puts `debug` (bytes, or "fifo") at the debug path of the private /usr/lib/debug of `work`."""
    os.makedirs(f"{work}/lib-debug", exist_ok=True)
    if debug is not None:
        bid = build_id(PROGRAM)
        os.makedirs(f"{work}/lib-debug/.build-id/{bid[:2]}", exist_ok=True)
        path = f"{work}/lib-debug/.build-id/{bid[:2]}/{bid[2:]}.debug"
        if debug == "fifo":
            os.mkfifo(path)
        else:
            open(path, "wb").write(debug)
            if sparse_to:
                os.truncate(path, sparse_to)


def start(work, program, env="1", cwd=None, preexec=None, args=()):
    script = (f'{{ mount --make-rprivate / 2>/dev/null || "{sys.executable}" "{PRIVATE}"; }} && '
              f'mount --bind "{work}/lib-debug" /usr/lib/debug && '
              f'exec /usr/bin/time -f "%M %e" -o "{work}/time" env -i QUILL_RIG_BACKTRACE={env} '
              f'"{program}" {" ".join(args)}')
    return subprocess.Popen([*UNSHARE, "sh", "-c", script], cwd=cwd or work,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=preexec)


def run(work, program, debug=None, sparse_to=0, **how):
    """Runs `program` with `debug` at its debug path; returns (peak KiB, seconds, stderr)."""
    place(work, debug, sparse_to)
    _, err = start(work, program, **how).communicate()
    err = err.decode(errors="replace")
    peak, seconds = open(f"{work}/time").read().split()[-2:]
    return int(peak), float(seconds), err


def verdict(err):
    lines = err.splitlines()  # the report line (the probe's "probe"), then the trace
    if len(lines) < 3:
        return "hint" if "note:" in err else "?"
    return "addresses" if "no symbols" in lines[1] else "named"


def main():
    base = tempfile.mkdtemp(prefix="trace-memory-")
    objcopy("--only-keep-debug", PROGRAM, f"{base}/plain.debug")
    objcopy("--only-keep-debug", "--compress-debug-sections=zlib", PROGRAM, f"{base}/real.debug")
    objcopy("--strip-all", PROGRAM, f"{base}/stripped")
    real = open(f"{base}/real.debug", "rb").read()
    plain = open(f"{base}/plain.debug", "rb").read()
    stripped = f"{base}/stripped"
    symtab = bytearray(plain)
    _, h = sections(symtab)[".symtab"]
    set_section(symtab, ".symtab", size=64 << 30)
    symtab_end = h[4] + (64 << 30)

    def relative_link(work, strip=False):
        objcopy("--only-keep-debug", PROGRAM, f"{work}/quill_rig.dbg")
        subprocess.run(["objcopy", "--add-gnu-debuglink=quill_rig.dbg", *(["--strip-all"] if strip else []),
                        PROGRAM, f"{work}/quill_rig"], cwd=work, check=True)
        os.remove(f"{work}/quill_rig.dbg")
        os.mkfifo(f"{work}/quill_rig.dbg")
        return "./quill_rig"

    def alt_truncated(work):
        alt = with_alternate(work, f"{base}/real.debug", f"{work}/alt.reg")
        open(f"{work}/alt.reg", "wb").write(alt[:len(alt) // 2])
        return alt

    def alt_fifo(work):
        os.mkfifo(f"{work}/alt.fifo")
        return with_alternate(work, f"{base}/real.debug", f"{work}/alt.fifo")

    ignore_chld = lambda: signal.signal(signal.SIGCHLD, signal.SIG_IGN)
    shstrndx_past = bytearray(plain)
    shstrndx_past[0x3E:0x40] = struct.pack("<H", 0xfff0)
    xindex = bytearray(plain)
    xindex[0x3E:0x40] = struct.pack("<H", 0xffff)
    link = struct.unpack_from("<Q", plain, 0x28)[0] + 40  # section 0's sh_link
    xindex[link:link + 4] = struct.pack("<I", 0x10000)

    def spread_apart(work):
        data = bytearray(plain)
        _, h = sections(data)[".debug_line"]
        set_section(data, ".debug_line", offset=len(data) + (200 << 20))
        place(work, bytes(data))
        with open(debug_path(work), "r+b") as f:
            f.seek(len(data) + (200 << 20))
            f.write(plain[h[4]:h[4] + h[5]])
        return dict(program=stripped)

    def rewritten_in_place(work):
        bombed = bomb(f"{base}/plain.debug", 26 << 20)
        place(work, plain)

        def rewrite():  # until /usr/bin/time has written its figures
            with open(debug_path(work), "r+b") as f:
                for i in range(100000):
                    if os.path.exists(f"{work}/time") and os.path.getsize(f"{work}/time") > 0:
                        break
                    data = bombed if i % 2 == 0 else plain
                    f.seek(0)
                    f.write(data)
                    f.truncate(len(data))
                    f.flush()
        threading.Thread(target=rewrite, daemon=True).start()
        return dict(program=PROGRAM)
    rows = [
        ("the program alone (QUILL_RIG_BACKTRACE=0)", lambda w: dict(program=PROGRAM, env="0")),
        ("the program with its symbols, no debug file", lambda w: dict(program=PROGRAM)),
        ("stripped, its debug file as Debian ships it (compressed)",
         lambda w: dict(program=stripped, debug=real)),
        ("stripped, its debug file uncompressed", lambda w: dict(program=stripped, debug=plain)),
        ("stripped, no debug file", lambda w: dict(program=stripped)),
        ("a FIFO at the debug path", lambda w: dict(program=PROGRAM, debug="fifo")),
        ("an empty file at the debug path", lambda w: dict(program=PROGRAM, debug=b"")),
        ("garbage at the debug path", lambda w: dict(program=PROGRAM, debug=os.urandom(100000))),
        ("a truncated debug file", lambda w: dict(program=PROGRAM, debug=plain[:len(plain) // 2])),
        ("a decompression bomb of 1 GiB", lambda w: dict(program=PROGRAM, debug=bomb(f"{base}/real.debug", 1 << 30))),
        ("a decompression bomb of 240 MiB", lambda w: dict(program=PROGRAM, debug=bomb(f"{base}/real.debug", 240 << 20))),
        ("a decompression bomb of 12 MiB (under the bound), stripped",
         lambda w: dict(program=stripped, debug=bomb(f"{base}/real.debug", 12 << 20))),
        ("a .symtab of 64 GiB sparse zeros", lambda w: dict(program=PROGRAM, debug=bytes(symtab), sparse_to=symtab_end)),
        ("an alternate file that is a FIFO", lambda w: dict(program=PROGRAM, debug=alt_fifo(w))),
        ("an alternate file that is a truncated copy, stripped", lambda w: dict(program=stripped, debug=alt_truncated(w))),
        ("an alternate file at /dev/tty", lambda w: dict(program=PROGRAM, debug=with_alternate(w, f"{base}/real.debug", "/dev/tty"))),
        ("a relative debug link to a FIFO, run as ./quill_rig", lambda w: dict(program=relative_link(w), cwd=w)),
        ("the same, stripped", lambda w: dict(program=relative_link(w, strip=True), cwd=w)),
        ("sections that inflate beyond the bound only together (12 MiB each)",
         lambda w: dict(program=PROGRAM, debug=bomb(f"{base}/plain.debug", 12 << 20,
                                                    [".debug_info", ".debug_abbrev", ".debug_line", ".debug_str"]))),
        ("SIGCHLD ignored by whoever started it", lambda w: dict(program=PROGRAM, preexec=ignore_chld)),
        ("a 26 MiB bomb as a .debug_info typed SHT_NOBITS",
         lambda w: dict(program=PROGRAM, debug=retyped(bomb(f"{base}/plain.debug", 26 << 20), ".debug_info", 8))),
        ("a 26 MiB bomb as a .debug_info typed SHT_NULL",
         lambda w: dict(program=PROGRAM, debug=retyped(bomb(f"{base}/plain.debug", 26 << 20), ".debug_info", 0))),
        ("a 26 MiB bomb as a GNU-compressed .zdebug_info",
         lambda w: dict(program=PROGRAM, debug=gnu_bomb(f"{base}/plain.debug", 26 << 20))),
        ("e_shstrndx far past the section table", lambda w: dict(program=PROGRAM, debug=bytes(shstrndx_past))),
        ("SHN_XINDEX naming section 0x10000", lambda w: dict(program=PROGRAM, debug=bytes(xindex))),
        (".strtab a second symbol table", lambda w: dict(program=PROGRAM, debug=retyped(plain, ".strtab", 2))),
        (".shstrtab a second symbol table", lambda w: dict(program=PROGRAM, debug=retyped(plain, ".shstrtab", 2))),
        ("rewritten in place with a 26 MiB bomb, again and again, during the stop", rewritten_in_place),
        ("stripped, its debug file's sections 200 MiB apart in a sparse file", spread_apart),
    ]
    if PROBE:
        rows.append(("a reader that never answers (the probe, a time limit of 3 s)",
                     lambda w: dict(program=PROBE, args=("3000", "-1"))))
    print(f"program: {PROGRAM}")
    print("| condition | trace | peak RSS (KiB) | time (s) |")
    print("|---|---|---:|---:|")
    for name, make in rows:
        work = tempfile.mkdtemp(dir=base)
        peak, seconds, err = run(work, **make(work))
        print(f"| {name} | {verdict(err)} | {peak} | {seconds:.2f} |", flush=True)

    # 30 concurrent stops on a bomb under the bound, and on one of 240 MiB.
    for label, inflated, program in (("12 MiB, under the bound", 12 << 20, stripped),
                                     ("240 MiB", 240 << 20, PROGRAM)):
        debug = bomb(f"{base}/real.debug", inflated)
        works = [tempfile.mkdtemp(dir=base) for _ in range(30)]
        for w in works:
            place(w, debug)
        samples = []
        done = threading.Event()

        def sample():
            while not done.is_set():
                for line in open("/proc/meminfo"):
                    if line.startswith("MemAvailable:"):
                        samples.append(int(line.split()[1]))
                time.sleep(0.002)

        before = [int(l.split()[1]) for l in open("/proc/meminfo") if l.startswith("MemAvailable:")][0]
        t = threading.Thread(target=sample)
        t.start()
        procs = [start(w, program) for w in works]
        for p in procs:
            p.communicate()
        done.set()
        t.join()
        peaks = [int(open(f"{w}/time").read().split()[-2]) for w in works]
        print(f"30 concurrent stops, a bomb of {label}: MemAvailable fell by at most "
              f"{(before - min(samples)) // 1024} MiB (the whole machine's, other work included); "
              f"each peak RSS {min(peaks)}-{max(peaks)} KiB, together {sum(peaks) // 1024} MiB")
    subprocess.run(["rm", "-rf", base])


if __name__ == "__main__":
    main()
