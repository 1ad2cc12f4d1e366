#!/usr/bin/env python3
"""The order of the static program's start-up code, made by the build.

The build links the program once, traces every start-up path of that link
(tools/startup_trace.cc: a breakpoint at each function and input section,
each removed when hit), maps what ran to input sections through the link
map, and links the same objects again by the order this writes: start-up's
code first, in the order it first runs, .fini right behind it, everything
else after. The pages that start-up touches then lie together, and a fault
maps few of them. The paths come from the program's help: each command, the
help of each, and each kind of error.

The C library picks a string function's variant by the processor (SSE2,
AVX2, EVEX, ...) through an ifunc resolver, so the variants are left out of
the traced order: every variant of each such function that start-up calls
goes in a fixed place by name, those that processors with AVX2 or AVX-512
pick (.text.avx, .text.evex, .text.evex512) before .fini, the others after
it. The order, and so the program's bytes, is then the same whichever
processor the build ran on.

  startup_order.py write PROGRAM MAP TRACER ORDER   write ORDER from PROGRAM
  startup_order.py check PROGRAM MAP TRACER ORDER   fail unless PROGRAM, linked
      by ORDER, runs only ordered code at start-up
  startup_order.py same PROGRAM MAP TRACER ORDER --qemu-cpu NAME   fail unless
      a trace under qemu-user's processor NAME makes ORDER again

Where the trace cannot run (ptrace denied, say), write leaves an ORDER that says
why and orders nothing; check and same then skip (exit status 77), naming it.
"""
import argparse
import bisect
import concurrent.futures
import difflib
import fnmatch
import os
import re
import shutil
import subprocess
import sys
import tempfile

# With no variable, and as a colour terminal's user has them.
ENVIRONMENTS = [{}, {"TERM": "xterm-256color", "CLICOLOR_FORCE": "1", "LANG": "C.UTF-8",
                     "HOME": "/", "PATH": "/usr/bin:/bin"}]
# The variants that processors with AVX2 or AVX-512 pick, by section name.
COMMON_VARIANTS = {".text.avx", ".text.evex", ".text.evex512"}
# qemu-user-static's name, and qemu-user's (all that some releases ship).
EMULATORS = ["qemu-x86_64-static", "qemu-x86_64"]
# The line of an order that orders nothing, with the reason.
NOT_MADE = "   Not made: "

HEADER = """\
/* Made by tools/startup_order.py when the program is built. The code that
   start-up runs, in the order it first runs (the C library's and the C++
   runtime's by input section, the program's own by object file), then the
   variants of its string functions that processors with AVX2 or AVX-512
   pick, then .fini, then their other variants; all other code after them. */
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
# Linked by where no order could be made: the linker's own layout.
UNORDERED = """\
/* Made by tools/startup_order.py when the program is built: no start-up
   order, so the program keeps the linker's own layout.
%s%s */
SECTIONS
{
  /* Empty, and so left out: a script of no section fails the link. */
  .text.unordered : { }
}
INSERT AFTER .fini;
"""


class Skip(Exception):
    """What this machine lacks for a trace."""


# The output sections whose input sections the order places: .text and
# those the scripts add, whatever their names.
def is_code(output):
    return output is not None and (output.startswith(".text") or output == "__libc_freeres_fn")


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
    def __init__(self, program, map_path, tools):
        self.sections = read_map(map_path)
        self.starts = [s.start for s in self.sections]
        self.program = os.path.abspath(program)
        self.readelf, self.objdump = tools
        # The program's code as its ELF headers place it, which the map's
        # sections should cover: where they do not, the map was misread.
        headers = subprocess.run([self.readelf, "-SW", self.program], capture_output=True,
                                 text=True, check=True).stdout
        executable = [(m.group(1), int(m.group(2), 16), int(m.group(2), 16) + int(m.group(3), 16))
                      for m in re.finditer(r"\] (\S+)\s+PROGBITS\s+([0-9a-f]+) [0-9a-f]+ "
                                           r"([0-9a-f]+) [0-9a-f]+ +A?X", headers)]
        self.code = [(start, end) for name, start, end in executable if name.startswith(".text")]
        self.executable = [(start, end) for _, start, end in executable]
        # The program's own objects and archives are the build's, named by
        # the link relative to it; the C library's, the C++ runtime's and the
        # compiler's come from elsewhere.
        self.build = os.path.realpath(os.path.dirname(os.path.abspath(map_path)))

    def is_own(self, section):
        """Whether a section is the program's own code: of one of its object
        files, and not one of the C++ library's templates that such a file
        instantiates (std::string's members, say), of which the link keeps
        one copy from whichever file it loads first."""
        archive, member = section.split_file()
        path = os.path.realpath(os.path.join(self.build, archive or member))
        if not path.startswith(self.build + os.sep):
            return False
        name = section.name[len(".text."):] if section.name.startswith(".text.") else ""
        library_template = (name.startswith("_Z") and "quill_rig" not in name and
                            "_GLOBAL__N_" not in name and
                            not re.search(r"\.(isra|constprop|part|cold|lto_priv)\b", name))
        return not library_template

    def section_at(self, pc):
        i = bisect.bisect_right(self.starts, pc) - 1
        if i >= 0 and pc < self.sections[i].start + self.sections[i].size:
            return self.sections[i]
        return None

    def entries(self):
        """Where code can be entered: each input section's start and each
        function's, from the symbol table."""
        symbols = subprocess.run([self.readelf, "-sW", self.program], capture_output=True,
                                 text=True, check=True).stdout
        out = {s.start for s in self.sections}
        for m in re.finditer(r"^\s*\d+:\s+([0-9a-f]+)\s+\d+\s+(?:FUNC|IFUNC)\s", symbols, re.M):
            address = int(m.group(1), 16)
            if self.in_code(address):
                out.add(address)
        return sorted(out)

    def in_code(self, pc):
        return any(start <= pc < end for start, end in self.code)

    def variant_groups(self):
        """For each ifunc resolver, the sections of the functions it can pick;
        the sections that hold a resolver; and for each section, those that
        call or jump to it directly."""
        relocs = subprocess.run([self.readelf, "-rW", self.program], capture_output=True,
                                text=True, check=True).stdout
        resolvers = {int(m.group(1), 16) for m in
                     re.finditer(r"R_X86_64_IRELATIVE\s+([0-9a-f]+)", relocs)}
        dump = subprocess.run([self.objdump, "-d", "--no-show-raw-insn", self.program],
                              capture_output=True, text=True, check=True).stdout
        # Each function's text, from its heading line to the next.
        headings = [(m.start(), int(m.group(1), 16))
                    for m in re.finditer(r"^([0-9a-f]+) <.*>:$", dump, re.M)]
        starts = [at for at, _ in headings]
        groups = []
        for i, (at, address) in enumerate(headings):
            if address not in resolvers:
                continue
            group = set()
            end = headings[i + 1][0] if i + 1 < len(headings) else len(dump)
            for line in dump[at:end].split("\n")[1:]:
                if "call" not in line:
                    for target in re.findall(r"\b([0-9a-f]+) <[^>+]+>", line):
                        s = self.section_at(int(target, 16))
                        if s is not None:
                            group.add(s)
            groups.append(group)
        callers = {}
        for m in re.finditer(r"\s(?:call|jmp)\w*\s+([0-9a-f]+) <", dump):
            i = bisect.bisect_right(starts, m.start()) - 1
            caller = self.section_at(headings[i][1]) if i >= 0 else None
            s = self.section_at(int(m.group(1), 16))
            if s is not None and caller is not None and s is not caller:
                callers.setdefault(id(s), set()).add(id(caller))
        return groups, {id(self.section_at(r)) for r in resolvers}, callers


def help_paths(run):
    """Every path start-up can take, from the program's help: no command,
    the help (each of its options), each command, the help of each, and
    each kind of error: a mistyped command and option, an argument too
    many, help of no such command."""
    text = run(["--help"])
    commands, options, part = [], [], None
    for line in text.split("\n"):
        if re.match(r"^\S.*:$", line):
            part = line
        elif part == "Commands:" and re.match(r"^  \S", line):
            commands.append(line.split()[0])
        elif part == "Options:" and re.match(r"^  -", line):
            options += re.findall(r"(?<![\w-])(--?\w[\w-]*)", line.split("  ")[1])
    if not commands or "--help" not in options:
        raise SystemExit(f"startup_order: no commands and --help in the program's help:\n{text}")
    paths = [[]] + [[o] for o in options]
    for c in commands:
        paths += [[c], [c, "--help"], ["help", c], [c, "x"]]
    # A word one letter short of a command, and an option with two swapped.
    paths += [[commands[0][0] + commands[0][2:]], ["--hlep"], ["help", "nope"]]
    return paths


def run_native(program, argv, env):
    return subprocess.run([program] + argv, env=env, capture_output=True, text=True).stdout


def trace_native(tracer, link, options=()):
    entries = tempfile.NamedTemporaryFile("w", suffix=".entries")
    entries.write("".join(f"{a:x}\n" for a in link.entries()))
    entries.flush()

    def trace(program, argv, env):
        out = subprocess.run([tracer, *options, entries.name, program] + argv, env=env,
                             capture_output=True, text=True)
        if "cannot trace here" in out.stderr:
            raise Skip(out.stderr.strip())
        if out.returncode != 0:
            raise SystemExit(f"startup_order: tracing {' '.join([program] + argv)}: {out.stderr}")
        return [int(pc, 16) for pc in out.stdout.split()]
    return trace


def emulator(cpu):
    found = [e for e in map(shutil.which, EMULATORS) if e is not None]
    if not found:
        raise Skip(f"neither {' nor '.join(EMULATORS)} found: it runs the program on "
                   "another processor")
    return [found[0], "-cpu", cpu]


def trace_emulated(qemu, link):
    """A trace under the emulator; its `vdso` is whether the emulator gave
    the program one, whose code it ran."""
    def trace(program, argv, env):
        with tempfile.NamedTemporaryFile(suffix=".log") as log:
            subprocess.run(qemu + ["-d", "in_asm", "-D", log.name, program] + argv,
                           env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            pcs = []
            with open(log.name) as f:
                for line in f:
                    m = re.match(r"^0x([0-9a-f]+):", line)
                    if m:
                        pcs.append(int(m.group(1), 16))
        if not pcs:
            raise SystemExit(f"startup_order: {' '.join(qemu)} ran no code of {program}")
        if any(not any(start <= pc < end for start, end in link.executable) for pc in pcs):
            trace.vdso = True
        return pcs
    trace.vdso = False
    return trace


def traced_sections(link, trace, paths, unmapped=None):
    """The sections that start-up runs, in the order they first run; and,
    into `unmapped`, the program's code it ran that no section holds."""
    jobs = [(argv, env) for env in ENVIRONMENTS for argv in paths]
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
        traces = list(pool.map(lambda job: trace(link.program, *job), jobs))
    order, seen = [], set()
    for pcs in traces:
        for pc in pcs:
            s = link.section_at(pc)
            if s is not None and id(s) not in seen:
                seen.add(id(s))
                order.append(s)
            elif s is None and unmapped is not None and link.in_code(pc):
                unmapped.add(pc)
    return order


def split_variants(link, order):
    """The traced order without the string functions' variants; those of
    the common processors, and those that start-up's other code calls
    directly (the C library's own start-up calls the baseline memset so,
    before the resolvers have run), which run on every processor; the
    others. Every variant of each function of which one ran, whichever ran,
    by name."""
    ran = {id(s) for s in order}
    variants = {}
    groups, resolvers, callers = link.variant_groups()
    for group in groups:
        if any(id(s) in ran for s in group):
            for s in group:
                variants[id(s)] = s
    # The resolvers' own sections run on every processor, where they stay.
    by_name = sorted((s for s in variants.values() if id(s) not in resolvers),
                     key=lambda s: (s.file, s.name))
    moved = {id(s) for s in by_name}
    hot = [s for s in order if id(s) not in moved]
    hot_ids = {id(s) for s in hot}
    common = {id(s) for s in by_name
              if s.name in COMMON_VARIANTS or callers.get(id(s), set()) & hot_ids}
    return (hot, [s for s in by_name if id(s) in common],
            [s for s in by_name if id(s) not in common])


def file_pattern(section):
    archive, member = section.split_file()
    if archive is not None:
        return f"*{os.path.basename(archive)}:{member}"
    return f"*/{os.path.basename(member)}"


# The program's own object file, whole but for its cold parts.
OWN_CODE = ".text .text.[!u]*"
OWN_CODE_ALL = ".text .text.*"


def pattern(section, names, link, order):
    """The linker script's pattern for one input section. The program's own
    code by its object file: the file's code but for its cold parts, or all
    of it where start-up runs one of those (or a section the first pattern
    misses). Other code by the section's name alone where it is unique,
    which holds wherever its object file goes."""
    if link.is_own(section):
        file = file_pattern(section)
        ran = [s for s in order if s.file == section.file]
        sections = OWN_CODE
        if not all(matches(f"{file}({sections})", s) for s in ran):
            sections = OWN_CODE_ALL
        return f"{file}({sections})"
    if names[section.name] == 1 and section.name != ".text":
        return f"*({section.name})"
    return f"{file_pattern(section)}({section.name})"


def matches(entry, section):
    m = re.fullmatch(r"(.*)\((.*)\)", entry)
    file, names = m.group(1), m.group(2).split()
    if not any(fnmatch.fnmatchcase(section.name, name) for name in names):
        return False
    archive, member = section.split_file()
    if ":" in file:
        a, mem = file.split(":", 1)
        return archive is not None and fnmatch.fnmatchcase(archive, a) and \
            fnmatch.fnmatchcase(member, mem)
    return fnmatch.fnmatchcase(section.file, file)


def make_order(link, trace):
    """The order's text, from the link and a way to trace it."""
    paths = help_paths(lambda argv: run_native(link.program, argv, {}))
    hot, common, others = split_variants(link, traced_sections(link, trace, paths))
    names = {}
    for s in link.sections:
        names[s.name] = names.get(s.name, 0) + 1

    def lines(sections):
        entries = []
        for s in sections:
            p = pattern(s, names, link, hot)
            if p not in entries:
                entries.append(p)
        return "".join(f"    {e}\n" for e in entries)
    text = HEADER + lines(hot + common) + FOOTER % lines(others)
    return text, hot + common, others


def not_made(path):
    """Why ORDER orders nothing, or None."""
    with open(path) as f:
        for line in f:
            if line.startswith(NOT_MADE):
                return line[len(NOT_MADE):].rstrip("\n").removesuffix(" */")
    return None


def write_file(path, text):
    with open(path + ".new", "w") as f:
        f.write(text)
    os.replace(path + ".new", path)


def read_ordered(path):
    """The entries of ORDER's start-up part."""
    entries, block = [], None
    with open(path) as f:
        for line in f:
            m = re.match(r"^  (\S+) :$", line)
            if m:
                block = m.group(1)
            m = re.match(r"^    (\*\S*\([^()]+\))$", line.rstrip("\n"))
            if m and block in (".text", ".text.variants"):
                entries.append(m.group(1))
    return entries


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("action", choices=["write", "check", "same"])
    parser.add_argument("program")
    parser.add_argument("map")
    parser.add_argument("tracer")
    parser.add_argument("order")
    parser.add_argument("--qemu-cpu", help="trace under qemu-user's processor of this name")
    parser.add_argument("--readelf", default="readelf")
    parser.add_argument("--objdump", default="objdump")
    args = parser.parse_args()
    link = Link(args.program, args.map, (args.readelf, args.objdump))

    if args.action == "write":
        try:
            text, ordered, others = make_order(link, trace_native(args.tracer, link))
        except Skip as why:
            print(f"startup_order: the program links without a start-up order, so its "
                  f"start-up costs more page faults and memory: {why}")
            write_file(args.order, UNORDERED % (NOT_MADE, str(why).replace("*/", "* /")))
            return 0
        write_file(args.order, text)
        print(f"startup_order: {len(ordered)} sections of {sum(s.size for s in ordered)} bytes "
              f"before .fini, {len(others)} variants of {sum(s.size for s in others)} after it")
        return 0

    why = not_made(args.order)
    try:
        if why is not None:
            raise Skip(f"the program is linked without a start-up order: {why}")
        if args.action == "same":
            # Where the emulator offers no vDSO (Debian 12's), the C library
            # skips its set-up: hidden here too, what differs is the
            # processor alone.
            emulated = trace_emulated(emulator(args.qemu_cpu), link)
            text, _, _ = make_order(link, emulated)
            made, _, _ = make_order(link, trace_native(args.tracer, link,
                                                       [] if emulated.vdso else ["--no-vdso"]))
            if text == made:
                print(f"startup_order: a trace on qemu's {args.qemu_cpu} makes the order that "
                      f"one here makes ({text.count(chr(10))} lines)")
                return 0
            sys.stdout.writelines(difflib.unified_diff(
                made.splitlines(True), text.splitlines(True), "the order from a trace here",
                f"the order from a trace on qemu's {args.qemu_cpu}"))
            return 1
        unmapped = set()
        order = traced_sections(link, trace_native(args.tracer, link),
                                help_paths(lambda argv: run_native(link.program, argv, {})),
                                unmapped)
    except Skip as why:
        print(f"startup_order: {why}")
        return 77

    entries = read_ordered(args.order)
    problems = []
    # cold_code.ld places the stack trace's library before the order can; a
    # debug build's trace library holds templates that others call too.
    for s in order:
        if s.output == ".text.trace":
            continue
        if s.output != ".text" or not any(matches(e, s) for e in entries):
            problems.append(f"{s.describe()} runs at start-up but lies in {s.output}, "
                            "where the order does not put it")
    for e in entries:
        if not any(matches(e, s) for s in link.sections):
            problems.append(f"{e} matches no section of the link")
    for pc in sorted(unmapped):
        problems.append(f"the code at {pc:#x} runs at start-up, but the link map gives no "
                        "section there")
    for p in problems:
        print(p)
    if problems:
        print(f"startup_order: the program does not run as {args.order}, which this build "
              "made from it, orders: the order's making misses what this names")
        return 1
    print(f"startup_order: start-up ran {len(order)} sections, each where the order puts it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
