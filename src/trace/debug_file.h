// The executable's debug file, which libbacktrace never reads itself: the
// reader copies from it the sections that name frames, each checked as it is
// copied, into a file in memory with a section table of the reader's own,
// and libbacktrace reads that copy. A crafted debug file can then do no more
// than its copy lets it, and a change to the file once it is copied reaches
// nothing.
#pragma once

#include <cstdint>
#include <string>

#include "trace/elf.h"

namespace quill_rig::trace {

// The debug file's path, under the directory that debuggers and libbacktrace
// look in.
std::string debug_file_path(const BuildId& id);

// A descriptor of a file in memory that holds the sections of `fd` that
// libbacktrace names frames from: the DWARF sections it reads, under their
// names, and the symbol table with the string table it links to. The copy
// is an ELF file of this program's class and of `fd`'s type and machine,
// its sections in a row, each aligned to 16 bytes, then its own section
// names and table; a GNU-compressed `.zdebug_*` section becomes `.debug_*`,
// compressed the standard way (SHF_COMPRESSED).
//
// -1 unless `fd` is a whole ELF file of this program's class (its section
// table and every section with bytes lie inside it), whose note section
// gives the build ID `id`, with one symbol table at most, linked to a
// string table, and each DWARF section once and with bytes (not SHT_NOBITS,
// not SHT_NULL); and unless the copy, with what is read to make it, takes
// at most `max_bytes` in memory, every compressed section as it inflates.
// -1 as well where the copy cannot be made (no memfd_create, a file-size
// limit) or the file changes under it so that a section no longer reads.
// Each byte of `fd` that the copy rests on is read once, and `fd` is not
// kept: what changes the file later reaches nothing.
int copy_debug_sections(int fd, const BuildId& id, std::uint64_t max_bytes);

// The copy of the debug file of `id`, or -1: opened without blocking, so
// that a FIFO in its place costs no time, then as copy_debug_sections says.
int copy_debug_file(const BuildId& id, std::uint64_t max_bytes);

}  // namespace quill_rig::trace
