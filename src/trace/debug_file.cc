#include "trace/debug_file.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>

namespace quill_rig::trace {

namespace {

// The DWARF sections libbacktrace reads, by the names it looks them up by
// (whatever their type), and each as `.zdebug_*` too.
constexpr std::string_view kDwarfNames[] = {
    ".debug_info", ".debug_line",        ".debug_abbrev",   ".debug_ranges",  ".debug_str",
    ".debug_addr", ".debug_str_offsets", ".debug_line_str", ".debug_rnglists"};
constexpr std::size_t kDwarfCount = std::size(kDwarfNames);

// A GNU-compressed section starts with "ZLIB" and its inflated size in 8
// bytes, most significant first; a zlib stream follows, as in the standard
// form after its header.
constexpr std::size_t kGnuHeaderSize = 12;

// Where the copy's sections lie: libbacktrace reads a compression header
// and the symbols in place.
constexpr std::uint64_t kAlign = 16;

// How much of a section is read, then written, at a time.
constexpr std::size_t kChunk = 64 * 1024;

std::uint64_t aligned(std::uint64_t offset) {
  return (offset + kAlign - 1) & ~(kAlign - 1);
}

bool read_at(int fd, void* to, std::size_t size, std::uint64_t offset) {
  return ::pread(fd, to, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

bool write_at(int fd, const void* from, std::size_t size, std::uint64_t offset) {
  return ::pwrite(fd, from, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

bool inside(std::uint64_t offset, std::uint64_t size, std::uint64_t file_size) {
  return offset <= file_size && size <= file_size - offset;
}

// What the copy is made from: the debug file's header, section table and
// section names, each read once.
struct Source {
  int fd = -1;
  std::uint64_t size = 0;
  ElfW(Ehdr) header = {};
  std::unique_ptr<ElfW(Shdr)[]> sections;
  unsigned section_count = 0;
  std::string names;
  // What the copy and everything read for it take in memory so far.
  std::uint64_t used = 0;
  std::uint64_t max_bytes = 0;

  // Counts `bytes` against max_bytes; false when they do not fit.
  bool take(std::uint64_t bytes) {
    if (bytes > max_bytes - used) return false;
    used += bytes;
    return true;
  }

  std::string_view name_of(const ElfW(Shdr) & section) const {
    if (section.sh_name >= names.size()) return {};
    const char* name = names.data() + section.sh_name;
    return {name, ::strnlen(name, names.size() - section.sh_name)};
  }
};

// Reads the header, the section table and the section names of `s.fd`.
bool read_table(Source& s) {
  struct stat st;
  ElfW(Ehdr)& header = s.header;
  if (::fstat(s.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      !read_at(s.fd, &header, sizeof header, 0)) {
    return false;
  }
  s.size = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t table_size = header.e_shnum * std::uint64_t{sizeof(ElfW(Shdr))};
  if (!std::equal(header.e_ident, header.e_ident + SELFMAG, ELFMAG) ||
      header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
      header.e_shentsize != sizeof(ElfW(Shdr)) || header.e_shnum == 0 ||
      !inside(header.e_shoff, table_size, s.size) || !s.take(table_size)) {
    return false;
  }
  s.sections.reset(new ElfW(Shdr)[header.e_shnum]);
  s.section_count = header.e_shnum;
  if (!read_at(s.fd, s.sections.get(), table_size, header.e_shoff)) return false;
  // A file of more sections than the header can count gives the index of
  // its names in the first section's link.
  const std::uint64_t index =
      header.e_shstrndx == SHN_XINDEX ? s.sections[0].sh_link : header.e_shstrndx;
  if (index >= s.section_count) return false;
  const ElfW(Shdr)& names = s.sections[index];
  if (names.sh_type != SHT_STRTAB || !inside(names.sh_offset, names.sh_size, s.size) ||
      !s.take(names.sh_size)) {
    return false;
  }
  s.names.resize(names.sh_size);
  return read_at(s.fd, s.names.data(), s.names.size(), names.sh_offset);
}

// False when `section` holds a build-ID note of another ID; sets `matches`
// when it holds that of `id`. The first such note decides.
bool check_build_id(const Source& s, const ElfW(Shdr) & section, const BuildId& id, bool& matches) {
  // A build-ID note is a few dozen bytes; a section of notes that holds it
  // is read whole, and no larger one.
  unsigned char notes[1024];
  BuildId found;
  if (matches || section.sh_type != SHT_NOTE || section.sh_size > sizeof notes ||
      !read_at(s.fd, notes, section.sh_size, section.sh_offset) ||
      !find_build_id(notes, notes + section.sh_size, found)) {
    return true;
  }
  matches = found == id;
  return matches;
}

// A section of the copy: where it comes from, and its header there.
struct Piece {
  unsigned from = 0;  // its index in the debug file
  std::string_view name;
  bool gnu_compressed = false;
  ElfW(Shdr) to = {};
};

// The sections of the copy: each DWARF section once at most, the symbol
// table and its string table. Fixed arrays: the code runs once, and its
// length places the read-only data after it (src/trace/CMakeLists.txt).
struct Pieces {
  Piece at[kDwarfCount + 2];
  std::size_t count = 0;

  Piece* begin() { return at; }
  Piece* end() { return at + count; }
};

// Whether `name` is that of the DWARF section `dwarf`, plain or as the GNU
// form names it (`gnu`).
bool names_dwarf(std::string_view name, std::string_view dwarf, bool& gnu) {
  gnu = name.size() == dwarf.size() + 1 && name.starts_with(".z") &&
        name.substr(2) == dwarf.substr(1);
  return gnu || name == dwarf;
}

// The sections to copy, in the order of the debug file's table; false when
// the file is not the debug file of `id` or a section to copy is unsound.
bool plan_copy(const Source& s, const BuildId& id, Pieces& pieces) {
  unsigned dwarf[kDwarfCount] = {};  // 0: none; the first section is none of them
  bool gnu[kDwarfCount] = {};
  unsigned symtab = 0;
  bool matches = false;
  for (unsigned i = 0; i < s.section_count; ++i) {
    const ElfW(Shdr)& section = s.sections[i];
    const bool has_bytes = section.sh_type != SHT_NOBITS && section.sh_type != SHT_NULL;
    if (has_bytes && !inside(section.sh_offset, section.sh_size, s.size)) return false;
    if (!check_build_id(s, section, id, matches)) return false;
    const std::string_view name = s.name_of(section);
    for (std::size_t d = 0; d < kDwarfCount; ++d) {
      bool is_gnu = false;
      if (!names_dwarf(name, kDwarfNames[d], is_gnu)) continue;
      if (!has_bytes || dwarf[d] != 0) return false;
      if (is_gnu && (section.sh_size < kGnuHeaderSize || (section.sh_flags & SHF_COMPRESSED) != 0))
        return false;
      dwarf[d] = i;
      gnu[d] = is_gnu;
    }
    // ELF allows one symbol table; libbacktrace would take the last.
    if (section.sh_type == SHT_SYMTAB) {
      if (symtab != 0) return false;
      symtab = i;
    }
  }
  if (!matches) return false;
  unsigned strtab = 0;
  if (symtab != 0) {
    const ElfW(Shdr)& symbols = s.sections[symtab];
    strtab = symbols.sh_link;
    if (strtab >= s.section_count || s.sections[strtab].sh_type != SHT_STRTAB ||
        symbols.sh_entsize != sizeof(ElfW(Sym)) || symbols.sh_size % sizeof(ElfW(Sym)) != 0) {
      return false;
    }
  }
  for (unsigned i = 1; i < s.section_count; ++i) {
    if (i == symtab) pieces.at[pieces.count++] = {i, ".symtab"};
    if (i == strtab) pieces.at[pieces.count++] = {i, ".strtab"};
    for (std::size_t d = 0; d < kDwarfCount; ++d) {
      if (dwarf[d] == i) pieces.at[pieces.count++] = {i, kDwarfNames[d], gnu[d]};
    }
  }
  return pieces.count > 0;
}

// The size of `piece` in the copy.
std::uint64_t copy_size(const Source& s, const Piece& piece) {
  const std::uint64_t size = s.sections[piece.from].sh_size;
  return piece.gnu_compressed ? size - kGnuHeaderSize + sizeof(ElfW(Chdr)) : size;
}

// Copies `piece` to `to` at `offset`, its compression header first (a GNU
// one rewritten in the standard form), counting what it inflates to; false
// when it does not read whole or does not fit.
bool copy_piece(Source& s, int to, Piece& piece, std::uint64_t offset, char* buffer) {
  const ElfW(Shdr)& from = s.sections[piece.from];
  std::uint64_t at = from.sh_offset, left = from.sh_size;
  const bool dwarf = piece.name.starts_with(".debug_");
  ElfW(Chdr) compressed = {};
  bool is_compressed = dwarf && (from.sh_flags & SHF_COMPRESSED) != 0;
  if (piece.gnu_compressed) {
    unsigned char header[kGnuHeaderSize];
    if (!read_at(s.fd, header, sizeof header, at) || std::memcmp(header, "ZLIB", 4) != 0) {
      return false;
    }
    std::uint64_t inflated = 0;
    for (std::size_t i = 4; i < kGnuHeaderSize; ++i)
      inflated = inflated << 8 | header[i];
    if (inflated > s.max_bytes) return false;  // and so it fits a 32-bit header
    compressed.ch_type = ELFCOMPRESS_ZLIB;
    compressed.ch_size = static_cast<decltype(compressed.ch_size)>(inflated);
    compressed.ch_addralign = 1;
    at += kGnuHeaderSize;
    left -= kGnuHeaderSize;
    is_compressed = true;
  } else if (is_compressed) {
    if (left < sizeof compressed || !read_at(s.fd, &compressed, sizeof compressed, at)) {
      return false;
    }
    at += sizeof compressed;
    left -= sizeof compressed;
  }
  piece.to.sh_type = dwarf ? SHT_PROGBITS : s.sections[piece.from].sh_type;
  piece.to.sh_offset = static_cast<decltype(piece.to.sh_offset)>(offset);
  piece.to.sh_size = static_cast<decltype(piece.to.sh_size)>(copy_size(s, piece));
  piece.to.sh_addralign = 1;
  if (is_compressed) {
    // libbacktrace inflates it whatever it declares as its kind.
    if (!s.take(compressed.ch_size) || !write_at(to, &compressed, sizeof compressed, offset)) {
      return false;
    }
    offset += sizeof compressed;
    piece.to.sh_flags = SHF_COMPRESSED;
  }
  while (left > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
    if (!read_at(s.fd, buffer, n, at) || !write_at(to, buffer, n, offset)) {
      return false;
    }
    at += n;
    offset += n;
    left -= n;
  }
  return true;
}

// Writes the copy of the sections `pieces` of `s` to `to`: the sections,
// their names, the section table, then the header.
bool write_copy(Source& s, int to, Pieces& pieces) {
  const std::unique_ptr<char[]> buffer(new char[kChunk]);
  std::string names(1, '\0');
  std::uint64_t offset = aligned(sizeof(ElfW(Ehdr)));
  for (Piece& piece : pieces) {
    if (!copy_piece(s, to, piece, offset, buffer.get())) return false;
    piece.to.sh_name = static_cast<decltype(piece.to.sh_name)>(names.size());
    names.append(piece.name).push_back('\0');
    offset = aligned(offset + piece.to.sh_size);
  }
  // The null section first, the names last.
  ElfW(Shdr) table[kDwarfCount + 4] = {};
  const std::size_t table_count = pieces.count + 2;
  for (std::size_t i = 0; i < pieces.count; ++i) {
    table[i + 1] = pieces.at[i].to;
    if (pieces.at[i].name == ".symtab") {
      table[i + 1].sh_entsize = sizeof(ElfW(Sym));
      table[i + 1].sh_info = s.sections[pieces.at[i].from].sh_info;
      for (std::size_t j = 0; j < pieces.count; ++j) {
        if (pieces.at[j].name == ".strtab") table[i + 1].sh_link = static_cast<ElfW(Word)>(j + 1);
      }
    }
  }
  ElfW(Shdr)& own_names = table[table_count - 1];
  own_names.sh_name = static_cast<decltype(own_names.sh_name)>(names.size());
  names.append(".shstrtab").push_back('\0');
  own_names.sh_type = SHT_STRTAB;
  own_names.sh_offset = static_cast<decltype(own_names.sh_offset)>(offset);
  own_names.sh_size = static_cast<decltype(own_names.sh_size)>(names.size());
  own_names.sh_addralign = 1;
  const std::uint64_t table_offset = aligned(offset + names.size());

  ElfW(Ehdr) header = {};
  std::copy(s.header.e_ident, s.header.e_ident + EI_NIDENT, header.e_ident);
  header.e_type = s.header.e_type;  // an executable's at its address, a PIE's where it is loaded
  header.e_machine = s.header.e_machine;
  header.e_version = EV_CURRENT;
  header.e_flags = s.header.e_flags;
  header.e_ehsize = sizeof header;
  header.e_shentsize = sizeof(ElfW(Shdr));
  header.e_shoff = static_cast<decltype(header.e_shoff)>(table_offset);
  header.e_shnum = static_cast<ElfW(Half)>(table_count);
  header.e_shstrndx = static_cast<ElfW(Half)>(table_count - 1);
  return write_at(to, names.data(), names.size(), offset) &&
         write_at(to, table, table_count * sizeof table[0], table_offset) &&
         write_at(to, &header, sizeof header, 0);
}

}  // namespace

std::string debug_file_path(const BuildId& id) {
  std::string hex;
  id.append_hex(hex);
  return "/usr/lib/debug/.build-id/" + hex.substr(0, 2) + "/" + hex.substr(2) + ".debug";
}

int copy_debug_sections(int fd, const BuildId& id, std::uint64_t max_bytes) {
  Source s;
  s.fd = fd;
  s.max_bytes = max_bytes;
  Pieces pieces;
  if (!read_table(s) || !plan_copy(s, id, pieces)) return -1;
  // Every section's stored bytes before any is copied; what one inflates to
  // as its copy reads its header.
  for (const Piece& piece : pieces) {
    if (!s.take(copy_size(s, piece))) return -1;
  }
  // A file-size limit the program inherited fails the copy's writes rather
  // than end the reader.
  ::signal(SIGXFSZ, SIG_IGN);
  const int copy = ::memfd_create("debug", MFD_CLOEXEC);
  if (copy < 0) return -1;
  if (!write_copy(s, copy, pieces)) {
    ::close(copy);
    return -1;
  }
  return copy;
}

int copy_debug_file(const BuildId& id, std::uint64_t max_bytes) {
  if (id.size <= 1) return -1;
  const int fd = ::open(debug_file_path(id).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int copy = copy_debug_sections(fd, id, max_bytes);
  ::close(fd);
  return copy;
}

}  // namespace quill_rig::trace
