#!/usr/bin/env python3
"""The order of the static program's start-up code (cmake/startup_order/).

Every start-up path runs under tools/startup_trace.cc, one instruction at a
time; the link map (quill_rig.map) names the input section of each address.
Start-up's sections go first, in the order they first run, .fini right
behind them, everything else after: the pages that start-up touches then lie
together, and a fault maps few of them. The C library picks a string
function's variant by the processor (SSE2, AVX2, EVEX, ...), so every variant
that an ifunc resolver can pick counts as start-up's: those that ran here
among the rest, the others after .fini, so that here the code start-up runs
ends at .fini.

  startup_order.py write PROGRAM MAP TRACER ORDER   rewrite ORDER
  startup_order.py check PROGRAM MAP TRACER ORDER   fail when ORDER is stale

check fails when a section that start-up runs lies outside the ordered part,
or an entry of ORDER matches no input section of the link. With
--emulator "qemu-x86_64-static -cpu NAME" check traces under the emulator's
processor instead (qemu's log of the code it translates).
"""
import argparse
import bisect
import concurrent.futures
import fnmatch
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Every path start-up can take: each command, help and each kind of error.
PATHS = [[], ["bench"], ["--help"], ["-h"], ["help"], ["help", "help"], ["help", "bench"],
         ["bench", "--help"], ["bnch"], ["--hlep"], ["bench", "x"], ["help", "nope"]]
# With no variable, and as a colour terminal's user has them.
ENVIRONMENTS = [{}, {"TERM": "xterm-256color", "CLICOLOR_FORCE": "1", "LANG": "C.UTF-8",
                     "HOME": "/", "PATH": "/usr/bin:/bin"}]
# The output sections whose input sections the order places: .text and
# those the scripts add, whatever their names.
def is_code(output):
    return output is not None and (output.startswith(".text") or output == "__libc_freeres_fn")

# Start-up's code: what ran here, then past .fini the variants that run on
# other processors only, so that on this one the code it runs ends at .fini.
HOT = {".text", ".text.variants"}

HEADER = """\
/* Generated: cmake --build --preset release --target startup_order
   (tools/startup_order.py). The code that start-up runs, in the order it
   first runs, then .fini, then the variants of its string functions that
   the C library picks on other processors; all other code after them. A
   fault maps the cached pages around it, so start-up's code together costs
   few faults. The startup_order test fails when this is stale.
   Made from: %s */
SECTIONS
{
  .text :
  {
"""
FOOTER = """\
  }
}
INSERT AFTER .plt.sec;
SECTIONS
{
  .text.variants :
  {
%s  }
  .text.cold :
  {
    *(.text.unlikely .text.*_unlikely .text.unlikely.*)
    *(.text.exit .text.exit.*)
    *(.text.startup .text.startup.*)
    *(.text.hot .text.hot.*)
    *(SORT(.text.sorted.*))
    *(.text .stub .text.* .gnu.linkonce.t.*)
    *(__libc_freeres_fn)
  }
}
INSERT AFTER .fini;
"""


class Section:
    def __init__(self, name, start, size, file, output):
        self.name, self.start, self.size, self.file, self.output = name, start, size, file, output

    def split_file(self):
        """(archive, member) or (None, object)."""
        m = re.fullmatch(r"(.*)\((.*)\)", self.file)
        return (m.group(1), m.group(2)) if m else (None, self.file)

    def describe(self):
        return f"{self.name} of {self.file}"


def read_map(path):
    """The loaded input sections of the link map, by address."""
    sections = []
    output = None
    pending = None
    pending_output = None  # a long name has its address on the next line
    with open(path) as f:
        lines = f.read().split("\n")
    start = lines.index("Linker script and memory map")
    for line in lines[start:]:
        m = re.match(r"^(\S+)\s+0x[0-9a-f]+\s+0x[0-9a-f]+", line)
        if m:
            output = m.group(1)
            pending_output = None
            continue
        if pending_output is not None:
            if re.match(r"^\s+0x[0-9a-f]+\s+0x[0-9a-f]+", line):
                output = pending_output
            pending_output = None
            continue
        m = re.match(r"^([^\s*]\S*)$", line)
        if m:
            pending_output = m.group(1)
            continue
        if pending is not None:
            m = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            if m:
                sections.append(Section(pending, int(m.group(1), 16), int(m.group(2), 16),
                                        m.group(3), output))
            pending = None
            continue
        m = re.match(r"^ (\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if m and not m.group(1).startswith("*"):
            sections.append(Section(m.group(1), int(m.group(2), 16), int(m.group(3), 16),
                                    m.group(4), output))
            continue
        m = re.match(r"^ ([^\s*]\S*)$", line)
        if m:
            pending = m.group(1)
    return sorted((s for s in sections if s.size > 0 and is_code(s.output)),
                  key=lambda s: s.start)


class Link:
    def __init__(self, program, map_path):
        self.sections = read_map(map_path)
        self.starts = [s.start for s in self.sections]
        self.program = program

    def section_at(self, pc):
        i = bisect.bisect_right(self.starts, pc) - 1
        if i >= 0 and pc < self.sections[i].start + self.sections[i].size:
            return self.sections[i]
        return None

    def variant_groups(self):
        """For each ifunc resolver, the sections of the functions it can pick."""
        relocs = subprocess.run(["readelf", "-rW", self.program], capture_output=True,
                                text=True, check=True).stdout
        resolvers = {int(m.group(1), 16) for m in
                     re.finditer(r"R_X86_64_IRELATIVE\s+([0-9a-f]+)", relocs)}
        dump = subprocess.run(["objdump", "-d", "--no-show-raw-insn", self.program],
                              capture_output=True, text=True, check=True).stdout
        groups = []
        current = None
        for line in dump.split("\n"):
            m = re.match(r"^([0-9a-f]+) <(.*)>:$", line)
            if m:
                current = set() if int(m.group(1), 16) in resolvers else None
                if current is not None:
                    groups.append(current)
                continue
            if current is not None and "call" not in line:
                for target in re.findall(r"\b([0-9a-f]+) <[^>+]+>", line):
                    s = self.section_at(int(target, 16))
                    if s is not None:
                        current.add(s)
        return groups


def trace_native(tracer, program, argv, env):
    out = subprocess.run([tracer, program] + argv, env=env, capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"startup_order: tracing {' '.join([program] + argv)}: {out.stderr}")
    return [int(pc, 16) for pc in out.stdout.split()]


def trace_emulated(emulator, program, argv, env):
    with tempfile.NamedTemporaryFile(suffix=".log") as log:
        subprocess.run(emulator.split() + ["-d", "in_asm", "-D", log.name, program] + argv,
                       env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        pcs = []
        with open(log.name) as f:
            for line in f:
                m = re.match(r"^0x([0-9a-f]+):", line)
                if m:
                    pcs.append(int(m.group(1), 16))
    if not pcs:
        sys.exit(f"startup_order: {emulator} ran no code of {program}")
    return pcs


def traced_sections(link, trace):
    """The sections that start-up runs, in the order they first run."""
    jobs = [(argv, env) for env in ENVIRONMENTS for argv in PATHS]
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
        traces = list(pool.map(lambda job: trace(link.program, *job), jobs))
    order, seen = [], set()
    for pcs in traces:
        for pc in pcs:
            s = link.section_at(pc)
            if s is not None and id(s) not in seen:
                seen.add(id(s))
                order.append(s)
    return order


def other_variants(link, order):
    """The variants, run on other processors, of each function whose variant
    runs here."""
    hot = {id(s) for s in order}
    out, placed = [], set(hot)
    for g in link.variant_groups():
        if any(id(s) in hot for s in g):
            for s in g:
                if id(s) not in placed:
                    placed.add(id(s))
                    out.append(s)
    # By name, not by where the last link put them: one function's together.
    return sorted(out, key=lambda s: (s.file, s.name))


def pattern(section, names):
    """The linker script's pattern for one input section: the section's name
    alone where it is unique, which holds wherever its object file goes."""
    if names[section.name] == 1 and section.name != ".text":
        return f"*({section.name})"
    archive, member = section.split_file()
    if archive is not None:
        return f"*{os.path.basename(archive)}:{member}({section.name})"
    return f"*/{os.path.basename(member)}({section.name})"


def read_order(path):
    """The build the order was made from, and the entries of its start-up part."""
    entries, kind, block = [], None, None
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            m = re.match(r"^   Made from: (.*) \*/$", line)
            if m:
                kind = m.group(1)
            m = re.match(r"^  (\S+) :$", line)
            if m:
                block = m.group(1)
            m = re.match(r"^    (\*\S*\(\S+\))$", line)
            if m and block in HOT:
                entries.append(m.group(1))
    return kind, entries


def matches(entry, section):
    m = re.fullmatch(r"(.*)\((.*)\)", entry)
    file, name = m.group(1), m.group(2)
    if not fnmatch.fnmatchcase(section.name, name):
        return False
    archive, member = section.split_file()
    if ":" in file:
        a, mem = file.split(":", 1)
        return archive is not None and fnmatch.fnmatchcase(archive, a) and \
            fnmatch.fnmatchcase(member, mem)
    return fnmatch.fnmatchcase(section.file, file)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("action", choices=["write", "check"])
    parser.add_argument("program")
    parser.add_argument("map")
    parser.add_argument("tracer")
    parser.add_argument("order")
    parser.add_argument("--build-kind", required=True,
                        help="the compiler, build type and flags of the program's build")
    parser.add_argument("--emulator", help="trace under this emulator's command line instead")
    args = parser.parse_args()
    kind = f"{args.build_kind}, {os.confstr('CS_GNU_LIBC_VERSION')}"
    if args.action == "check":
        if not os.path.exists(args.order):
            print(f"startup_order: no order for this compiler and C library yet "
                  f"({args.order}): cmake --build --preset release --target startup_order",
                  file=sys.stderr)
            return 77
        made_from, entries = read_order(args.order)
        if made_from != kind:
            # Another compiler, C library or build type runs other code:
            # the order holds for the kind of build it was made from.
            print(f"startup_order: {args.order} is made from a build of {made_from}; "
                  f"this one is {kind}", file=sys.stderr)
            return 77

    link = Link(args.program, args.map)
    if args.emulator:
        if shutil.which(args.emulator.split()[0]) is None:
            print(f"startup_order: {args.emulator.split()[0]} not found: it runs the program "
                  "on another processor", file=sys.stderr)
            return 1 if os.environ.get("QUILL_RIG_TOOLS_REQUIRED") else 77
        trace = lambda program, argv, env: trace_emulated(args.emulator, program, argv, env)
    else:
        trace = lambda program, argv, env: trace_native(args.tracer, program, argv, env)
    order = traced_sections(link, trace)
    variants = other_variants(link, order)

    if args.action == "write":
        names = {}
        for s in link.sections:
            names[s.name] = names.get(s.name, 0) + 1
        def lines(sections):
            entries = []
            for s in sections:
                p = pattern(s, names)
                if p not in entries:
                    entries.append(p)
            return "".join(f"    {e}\n" for e in entries)
        text = HEADER % kind + lines(order) + FOOTER % lines(variants)
        same = False
        if os.path.exists(args.order):
            with open(args.order) as f:
                same = f.read() == text
        if not same:  # an unchanged order relinks nothing
            with open(args.order + ".new", "w") as f:
                f.write(text)
            os.replace(args.order + ".new", args.order)
        print(f"startup_order: {len(order)} sections of {sum(s.size for s in order)} bytes, "
              f"{len(variants)} variants of {sum(s.size for s in variants)} bytes, "
              f"in {args.order}")
        return 0

    problems = []
    for entry in entries:
        if not any(matches(entry, s) for s in link.sections):
            problems.append(f"{entry} matches no section of the link")
    # Where the order's entries put a section, and where the link did.
    def placed(s):
        return s.output in HOT and any(matches(entry, s) for entry in entries)
    for s in order:
        if not placed(s):
            problems.append(f"{s.describe()} runs at start-up but lies in {s.output}")
    # What else lies there: the order is not applied.
    for s in link.sections:
        if s.output in HOT and not any(matches(entry, s) for entry in entries):
            problems.append(f"{s.describe()} lies in {s.output} but the order names it not")
    for s in variants:
        if not placed(s):
            problems.append(f"{s.describe()}, a variant of a function start-up runs, "
                            f"lies in {s.output}")
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"startup_order: {args.order} is stale: "
              "cmake --build --preset release --target startup_order", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
