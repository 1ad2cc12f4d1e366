#!/usr/bin/env python3
"""Writes the seed corpora in fuzz/corpus/<target>/ from the inputs the
program must handle. Run it after changing a target's input format:

    python3 fuzz/seeds.py
"""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
INT64_MIN, INT64_MAX = -(2**63), 2**63 - 1


class Provider:
    """Builds an input the way FuzzedDataProvider reads it: strings from the
    front, integers from the back (the last byte the most significant)."""

    def __init__(self):
        self.front = bytearray()
        self.back = bytearray()  # in the order consumed

    def integer(self, value, lo, hi):
        span = hi - lo
        offset = value - lo
        nbytes = 0
        while nbytes < 8 and (span >> (8 * nbytes)) > 0:
            nbytes += 1
        for i in reversed(range(nbytes)):
            self.back.append((offset >> (8 * i)) & 0xFF)
        return self

    def boolean(self, b):
        return self.integer(1 if b else 0, 0, 255)

    def string(self, s, max_length):
        assert len(s) <= max_length
        self.front += s.replace(b"\\", b"\\\\")
        if len(s) < max_length:
            self.front += b"\\ "  # ends the string
        return self

    def data(self):
        return bytes(self.front) + bytes(reversed(self.back))


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


# Escape sequences, control characters and UTF-8, as echoed arguments and the
# program's own styled text hold them.
TEXTS = {
    "plain": b"Usage: quill_rig [COMMAND]\n",
    "error_coloured": b"\x1b[1m\x1b[31merror:\x1b[0m unrecognized subcommand '\x1b[33mfoo\x1b[0m'\n\n"
    b"\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mquill_rig\x1b[0m [COMMAND]\n\n"
    b"For more information, try '\x1b[1m--help\x1b[0m'.\n",
    "help_coloured": b"\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mquill_rig\x1b[0m [COMMAND]\n\n"
    b"\x1b[1m\x1b[4mCommands:\x1b[0m\n  \x1b[1mbench\x1b[0m  \n",
    "csi_params": b"a\x1b[1;31;48;5;208mb\x1b[?25lc\x1b[38:2:1:2:3md\x1b[2 qe",
    "osc_bel_st": b"\x1b]0;title\x07x\x1b]8;;http://e/\x1b\\link\x1b]8;;\x1b\\y",
    "dcs_sos_pm_apc": b"\x1bPq#0;2;0;0;0\x1b\\a\x1bXsos\x1b\\b\x1b^pm\x1b\\c\x1b_apc\x1b\\d",
    "character_in_dcs_header": "A\x1bP1ébody\x1b\\y\x90$€b\x9c".encode(),
    "c1_bytes": b"a\x9b31mb\x9d0;t\x9cc\x90q\x9cd\x85e",
    "c1_utf8": b"a\xc2\x9b31mb\xc2\x85c\xc2\xa0d",
    "controls": b"\x00\x01\x07\x08\t\n\x0b\x0c\r\x0e\x18\x1a\x1b\x1c\x7f end",
    "cut_sequences": b"\x1b[31\x18x\x1b[\x1ay\x1b\x1b[0mz\x1b",
    "utf8_valid": "héllo € 😀 \u2028 \ufeff".encode(),
    "utf8_ill_formed": b"\xc0\xaf\xe0\x80\xaf\xed\xa0\x80\xf4\x90\x80\x80\xf5\xff\xe2\x82z\xf0\x9f\x98",
    "sequence_in_character": b"\xe2\x1b[31m\x82\xac\xe2\x82",
}

# NUL-separated argument vectors, the program path first.
COMMAND_LINES = {
    "empty_vector": [],
    "no_command": [b"quill_rig"],
    "bench": [b"quill_rig", b"bench"],
    "bench_dashdash": [b"quill_rig", b"bench", b"--"],
    "dashdash": [b"quill_rig", b"--"],
    "help_short": [b"quill_rig", b"-h"],
    "help_long": [b"quill_rig", b"--help"],
    "help_command": [b"quill_rig", b"help"],
    "help_bench": [b"quill_rig", b"help", b"bench"],
    "help_help": [b"quill_rig", b"help", b"help"],
    "bench_help_flag": [b"quill_rig", b"bench", b"-h", b"extra"],
    "help_then_bench": [b"quill_rig", b"-h", b"bench"],
    "help_cluster": [b"quill_rig", b"-hx"],
    "other_program_path": [b"/usr/local/bin/qr", b"--help"],
    "path_without_name": [b"x/..", b"help", b"bench"],
    "empty_path": [b"", b"bench", b"-h"],
    "path_not_utf8": [b"dir/\xff", b"--help"],
    "unknown_word": [b"quill_rig", b"foo"],
    "similar_word": [b"quill_rig", b"bnch"],
    "similar_to_both": [b"quill_rig", b"e"],
    "case_differs": [b"quill_rig", b"Bench"],
    "similar_option": [b"quill_rig", b"--hlep"],
    "help_with_value": [b"quill_rig", b"--help=x"],
    "help_with_empty_value": [b"quill_rig", b"--help="],
    "option_with_value": [b"quill_rig", b"--foo=bar"],
    "option_empty_name": [b"quill_rig", b"--=x"],
    "version": [b"quill_rig", b"--version"],
    "short_version": [b"quill_rig", b"-V"],
    "short_cluster": [b"quill_rig", b"-xh"],
    "short_not_utf8": [b"quill_rig", b"-\xe2\x82"],
    "subcommand_after_dashdash": [b"quill_rig", b"--", b"bench"],
    "word_after_bench": [b"quill_rig", b"bench", b"help"],
    "word_after_bench_dashdash": [b"quill_rig", b"bench", b"--", b"x"],
    "help_help_unknown": [b"quill_rig", b"help", b"help", b"x"],
    "help_option_name": [b"quill_rig", b"help", b"--help"],
    "help_bench_bench": [b"quill_rig", b"help", b"bench", b"bench"],
    "empty_word": [b"quill_rig", b""],
    "dash": [b"quill_rig", b"-"],
    "bench_dash": [b"quill_rig", b"bench", b"-"],
    "not_utf8": [b"quill_rig", b"\xff\xfeb\xc3"],
    "not_utf8_similar": [b"quill_rig", b"b\xffnch"],
    "escape_in_word": [b"quill_rig", b"\x1b[31mred\x1b]0;title\x07\x9b2J"],
    "escape_in_option": [b"quill_rig", b"--\x1b[2J"],
    "controls_in_word": [b"quill_rig", b"a\tb\rc\x08d\x7f"],
    "error_then_more": [b"quill_rig", b"foo", b"-h", b"bench"],
}


def event(level, target, file, line, now, fields, before=0):
    """An input of the event target; `now` is None, ("any", s), ("end", low,
    back) or ("near", s), each with nanoseconds; `fields` a list of (name,
    kind, value)."""
    p = Provider()
    p.integer(level, 0, 4)
    p.string(target, 64)
    p.string(file, 2000)
    p.boolean(line is not None)
    if line is not None:
        p.integer(line, 0, 2**32 - 1)
    if now is None:
        p.integer(0, 0, 3)
    else:
        kind, nanos = now[0], now[-1]
        if kind == "any":
            p.integer(1, 0, 3).integer(now[1], INT64_MIN, INT64_MAX)
        elif kind == "end":
            p.integer(2, 0, 3).boolean(now[1]).integer(now[2], 0, 2**32 - 1)
        else:
            p.integer(3, 0, 3).integer(now[1], -100_000_000_000, 100_000_000_000)
        p.integer(nanos, 0, 999_999_999)
    p.integer(len(fields), 0, 12)
    kinds = ["none", "preformatted", "string", "signed", "unsigned", "real", "truth", "debug"]
    for name, kind, value in fields:
        p.boolean(name == b"message")
        if name != b"message":
            p.string(name, 16)
        p.string(value if isinstance(value, bytes) else b"", 64)
        p.integer(kinds.index(kind), 0, 7)
        if kind == "signed":
            p.integer(value, INT64_MIN, INT64_MAX)
        elif kind == "unsigned":
            p.integer(value, 0, 2**64 - 1)
        elif kind == "real":
            p.integer(struct.unpack("<Q", struct.pack("<d", value))[0], 0, 2**64 - 1)
        elif kind == "truth":
            p.boolean(value)
        elif kind == "debug":
            p.integer(1, 0, 7)  # renders
    p.integer(before, 0, 1100)
    return p.data()


EVENTS = {
    "bench_event": event(2, b"quill_rig", b"src/main.cc", 43, ("near", 1_798_163_555, 123_456_789),
                         [(b"message", "preformatted", b"some bench run")]),
    "lowest_second": event(0, b"t", b"", None, ("end", True, 0, 0), []),
    "highest_second": event(1, b"t", b"f.cc", 2**32 - 1, ("end", False, 0, 999_999_999), []),
    "before_1970": event(3, b"t", b"f.cc", 1, ("near", -1, 500_000_000), [(b"message", "string", b"m")]),
    "year_above_9999": event(4, b"t", b"", None, ("any", 253_402_300_800, 0), []),
    "year_below_zero": event(2, b"t", b"", None, ("near", -62_167_219_201, 0), []),
    "unknown_time": event(2, b"t", b"f.cc", 7, None, [(b"message", "string", b"m")]),
    "every_kind": event(1, b"q", b"src/y.cc", 0, ("any", 0, 0), [
        (b"count", "unsigned", 2**64 - 1), (b"message", "preformatted", b"hi"),
        (b"ratio", "real", 2.0), (b"tiny", "real", 5e-324), (b"name", "string", b'a "b"\n\\\x01\x7f'),
        (b"skipped", "none", b""), (b"ok", "truth", False), (b"delta", "signed", INT64_MIN),
        (b"obj", "debug", b"Obj { x: 1 }")]),
    "room_boundary": event(2, b"t", b"f" * 400, 4_000_000_000, ("near", 0, 0),
                           [(b"message", "string", b"m")], before=0),
}


def main():
    corpus = os.path.join(HERE, "corpus")
    shutil.rmtree(corpus, ignore_errors=True)
    for name, text in TEXTS.items():
        write("strip", name, text + b"\x00")  # no cuts: one write
        write("strip", name + "_cut", text + bytes([1, 3, 7]) + b"\x03")  # three writes and the rest
        write("utf8", name, text)
    for name, argv in COMMAND_LINES.items():
        write("command_line", name, b"\x00".join(argv) if argv else b"")
    for name, data in EVENTS.items():
        write("event", name, data)


if __name__ == "__main__":
    main()
