/*
 * Checks copy_debug_sections() on small ELF files built in memory. debug_file() gives a list of
 * sections, a test alters it, and elf_file() lays it out as bytes, with a hook that changes the
 * headers themselves. copy_of() puts those bytes in a memory file, asks for the copy and reads it
 * back as a string, with "none" for a refusal, and sections_of() takes that string apart for the
 * checks. Tests pick sections by their position in debug_file(), so its order matters to them.
 */
#include "trace/debug_file.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quill_rig::trace {
namespace {

constexpr unsigned char kId[20] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x00, 0xff,
                                   0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe, 0x0a, 0xa0};

BuildId build_id() {
  BuildId id;
  std::memcpy(id.bytes, kId, sizeof kId);
  id.size = sizeof kId;
  return id;
}

template <typename T>
std::string bytes_of(const T& value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string build_id_note() {
  // The name size of 4 counts the zero that ends "GNU", and both it and the 20 bytes of the ID are
  // multiples of 4, so the note needs no padding: 12 + 4 + 20 = 36 bytes.
  ElfW(Nhdr) header = {4, sizeof kId, NT_GNU_BUILD_ID};
  return bytes_of(header) + std::string("GNU", 4) +
         std::string(reinterpret_cast<const char*>(kId), sizeof kId);
}

// A compression header of the standard form, for `size` inflated bytes.
std::string chdr(std::uint64_t size) {
  // Cleared first so that a reserved field, which the 64-bit header has, is zero too: the tests
  // compare whole headers byte for byte.
  ElfW(Chdr) header = {};
  header.ch_type = ELFCOMPRESS_ZLIB;
  header.ch_size = static_cast<decltype(header.ch_size)>(size);
  header.ch_addralign = 1;
  return bytes_of(header);
}

// The GNU form's header, for `size` inflated bytes.
std::string zlib_header(std::uint64_t size) {
  std::string out = "ZLIB";
  // The size goes out as eight bytes, the highest first, on any machine: 1000 is 0x3e8, so six
  // zero bytes come before 0x03 and 0xe8. With the mark the header is 12 bytes.
  for (int shift = 56; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>(size >> shift));
  return out;
}

struct Section {
  std::string name;
  ElfW(Word) type = SHT_PROGBITS;
  std::string bytes = {};
  ElfW(Xword) flags = 0;
  ElfW(Word) link = 0;
  ElfW(Xword) entsize = 0;
  std::uint64_t offset = 0;  // 0: after the one before
};

// A .debug_info section in the GNU form, named .zdebug_info.
Section gnu_info(std::string bytes) {
  return {".zdebug_info", SHT_PROGBITS, std::move(bytes)};
}

std::string symbols() {
  // A symbol table starts with an empty symbol, so the function is the second entry. Its name
  // offset of 1 skips the zero byte that opens .strtab and lands on "main".
  ElfW(Sym) symbol = {};
  symbol.st_name = 1;
  symbol.st_info = ELF64_ST_INFO(STB_GLOBAL, STT_FUNC);
  symbol.st_shndx = 1;
  symbol.st_value = 0x401000;
  return bytes_of(ElfW(Sym){}) + bytes_of(symbol);
}

// What a linker's debug file holds, in small: the build-ID note, DWARF, the
// symbol table and its string table, and a section that names no frame.
std::vector<Section> debug_file() {
  // The positions count: the 4 in .symtab is the index of .strtab, and .shstrtab has to stay last
  // because elf_file() writes the names there.
  return {{"", SHT_NULL},
          {".note.gnu.build-id", SHT_NOTE, build_id_note()},
          {".debug_info", SHT_PROGBITS, "info"},
          {".symtab", SHT_SYMTAB, symbols(), 0, 4, sizeof(ElfW(Sym))},
          {".strtab", SHT_STRTAB, std::string("\0main\0", 6)},
          {".comment", SHT_PROGBITS, "GCC"},
          {".debug_line", SHT_PROGBITS, "lines"},
          {".shstrtab", SHT_STRTAB}};
}

// The ELF file of `sections`, its names in the last one, its header changed
// by `change`.
std::string elf_file(
    std::vector<Section> sections,
    const std::function<void(ElfW(Ehdr) &, std::vector<ElfW(Shdr)>&)>& change = {}) {
  std::string names(1, '\0');
  std::vector<ElfW(Shdr)> table(sections.size());
  for (std::size_t i = 0; i < sections.size(); ++i) {
    // Each name starts where the names so far end. The empty name of section 0 lands at 1, after
    // the opening zero, and .note.gnu.build-id at 2.
    table[i].sh_name = static_cast<ElfW(Word)>(names.size());
    names += sections[i].name + '\0';
  }
  // This replaces whatever the last section held, and has to come before the loop below, which
  // takes each size from the bytes.
  sections.back().bytes = names;
  std::string file(sizeof(ElfW(Ehdr)), '\0');
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const Section& s = sections[i];
    // An offset past the end so far leaves a gap of zeros; a smaller one, 0 included, changes
    // nothing, so the sections laid out here do not overlap.
    if (s.offset > file.size()) file.resize(s.offset, '\0');
    table[i].sh_type = s.type;
    table[i].sh_flags = s.flags;
    table[i].sh_link = s.link;
    table[i].sh_entsize = s.entsize;
    table[i].sh_offset = static_cast<decltype(table[i].sh_offset)>(file.size());
    table[i].sh_size = static_cast<decltype(table[i].sh_size)>(s.bytes.size());
    file += s.bytes;
  }
  ElfW(Ehdr) header = {};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  header.e_ident[EI_DATA] = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_DYN;
  header.e_machine = 62;
  header.e_version = EV_CURRENT;
  header.e_ehsize = sizeof header;
  header.e_shentsize = sizeof(ElfW(Shdr));
  header.e_shnum = static_cast<ElfW(Half)>(sections.size());
  header.e_shstrndx = static_cast<ElfW(Half)>(sections.size() - 1);
  // The hook sees the final offsets and sizes, and what it changes in either argument is written,
  // except e_shoff, set just after. The loop below goes by the table, not e_shnum: raising e_shnum
  // from 8 to 9 claims a header that the file does not have.
  if (change) change(header, table);
  header.e_shoff = static_cast<decltype(header.e_shoff)>(file.size());
  for (const ElfW(Shdr) & section : table)
    file += bytes_of(section);
  std::memcpy(file.data(), &header, sizeof header);
  return file;
}

// A file in memory that holds `bytes`.
int file_of(const std::string& bytes) {
  const int fd = ::memfd_create("test", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  return fd;
}

constexpr std::uint64_t kRoom = 16 << 20;

// The copy of `bytes` as a whole file, or "none".
std::string copy_of(const std::string& bytes, std::uint64_t max_bytes = kRoom) {
  const int fd = file_of(bytes);
  const int copy = copy_debug_sections(fd, build_id(), max_bytes);
  ::close(fd);
  if (copy < 0) return "none";
  // The seek to the end gives the size. It also moves the offset, which does not matter to pread,
  // as that reads from the offset it is given.
  std::string out(static_cast<std::size_t>(::lseek(copy, 0, SEEK_END)), '\0');
  EXPECT_EQ(::pread(copy, out.data(), out.size(), 0), static_cast<ssize_t>(out.size()));
  ::close(copy);
  return out;
}

// The sections of the ELF file `file` by name, with their bytes.
struct Read {
  ElfW(Shdr) header;
  unsigned index;
  std::string bytes;
};
std::map<std::string, Read> sections_of(const std::string& file) {
  ElfW(Ehdr) header;
  // Nothing here checks lengths, so `file` has to be a whole ELF file: tests first assert that
  // copy_of() did not return "none".
  std::memcpy(&header, file.data(), sizeof header);
  std::vector<ElfW(Shdr)> table(header.e_shnum);
  std::memcpy(table.data(), file.data() + header.e_shoff, table.size() * sizeof table[0]);
  const ElfW(Shdr)& names = table.at(header.e_shstrndx);
  std::map<std::string, Read> out;
  for (unsigned i = 1; i < table.size(); ++i) {
    out[file.data() + names.sh_offset + table[i].sh_name] = {
        table[i], i, file.substr(table[i].sh_offset, table[i].sh_size)};
  }
  return out;
}

TEST(debug_file, a_copy_holds_the_sections_that_name_frames_under_its_own_table) {
  const std::string file = elf_file(debug_file());
  const std::string copy = copy_of(file);
  ASSERT_NE(copy, "none");
  ElfW(Ehdr) header;
  std::memcpy(&header, copy.data(), sizeof header);
  // An ELF header as a linker writes it, of the debug file's type and machine.
  EXPECT_EQ(std::memcmp(header.e_ident, file.data(), EI_NIDENT), 0);
  EXPECT_EQ(header.e_version, EV_CURRENT);
  EXPECT_EQ(header.e_ehsize, sizeof header);
  EXPECT_EQ(header.e_type, ET_DYN);
  EXPECT_EQ(header.e_machine, 62);
  EXPECT_EQ(header.e_phnum, 0);
  const auto sections = sections_of(copy);
  std::vector<std::string> names;
  for (const auto& [name, section] : sections) {
    names.push_back(name);
    EXPECT_EQ(section.header.sh_offset % 16, 0u) << name;
  }
  // The map sorts the names, so this says nothing of their order in the copy. The note and
  // .comment are gone.
  EXPECT_EQ(names, (std::vector<std::string>{".debug_info", ".debug_line", ".shstrtab", ".strtab",
                                             ".symtab"}));
  EXPECT_EQ(sections.at(".debug_info").bytes, "info");
  EXPECT_EQ(sections.at(".debug_line").bytes, "lines");
  EXPECT_EQ(sections.at(".debug_info").header.sh_type, SHT_PROGBITS);
  const Read& symtab = sections.at(".symtab");
  EXPECT_EQ(symtab.bytes, symbols());
  EXPECT_EQ(symtab.header.sh_type, SHT_SYMTAB);
  EXPECT_EQ(symtab.header.sh_entsize, sizeof(ElfW(Sym)));
  // The link is 4 in the debug file. Sections are dropped on the way, so the copy has to point at
  // the index .strtab has there.
  EXPECT_EQ(symtab.header.sh_link, sections.at(".strtab").index);
  EXPECT_EQ(sections.at(".strtab").bytes, std::string("\0main\0", 6));
  EXPECT_EQ(sections.at(".strtab").header.sh_type, SHT_STRTAB);
  EXPECT_EQ(header.e_shstrndx, sections.at(".shstrtab").index);
}

TEST(debug_file, a_build_id_note_is_read_among_up_to_1_kib_of_notes) {
  std::vector<Section> sections = debug_file();
  // The note takes 36 bytes, so 988 zeros follow and make 1024 exactly; one byte more is refused
  // in the table of cases below.
  sections[1].bytes += std::string(1024 - sections[1].bytes.size(), '\0');
  EXPECT_NE(copy_of(elf_file(sections)), "none");
}

TEST(debug_file, sections_far_apart_lie_side_by_side_in_the_copy) {
  std::vector<Section> spread = debug_file();
  // 4 MiB into the file, with zeros before it. The copy has to stay under 4096 bytes, so the gap
  // must not come along.
  spread[6].offset = 4 << 20;  // .debug_line
  const std::string copy = copy_of(elf_file(spread));
  ASSERT_NE(copy, "none");
  EXPECT_LT(copy.size(), 4096u);
  EXPECT_EQ(sections_of(copy).at(".debug_line").bytes, "lines");
}

TEST(debug_file, a_compressed_section_keeps_its_header_and_the_gnu_form_takes_the_standard_one) {
  const std::string stream = "a zlib stream";
  std::vector<Section> compressed = debug_file();
  compressed[2].bytes = chdr(1000) + stream;
  compressed[2].flags = SHF_COMPRESSED;
  // No flag is set here, yet the check below wants SHF_COMPRESSED: the 12 bytes of the GNU header
  // give way to a standard one, and the name loses its z.
  compressed[6] = {".zdebug_line", SHT_PROGBITS, zlib_header(2000) + stream};
  const std::string copy = copy_of(elf_file(compressed));
  ASSERT_NE(copy, "none");
  const auto sections = sections_of(copy);
  EXPECT_EQ(sections.count(".zdebug_line"), 0u);
  for (const auto& [name, size] : {std::pair{".debug_info", 1000}, {".debug_line", 2000}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(sections.at(name).bytes, chdr(size) + stream);
    EXPECT_EQ(sections.at(name).header.sh_flags, SHF_COMPRESSED);
  }
}

// Its bytes end the file, after the section table: its header is read once.
TEST(debug_file, a_compressed_section_may_end_the_file) {
  std::vector<Section> sections = debug_file();
  const std::string contents = chdr(1000) + "a zlib stream";
  sections[2].bytes = contents;
  sections[2].flags = SHF_COMPRESSED;
  std::string file = elf_file(sections);
  ElfW(Ehdr) header;
  std::memcpy(&header, file.data(), sizeof header);
  ElfW(Shdr) info;
  // The header of section 2, .debug_info, which elf_file() has already written with the right
  // size; only its offset has to change.
  const std::size_t at = header.e_shoff + 2 * sizeof info;
  std::memcpy(&info, file.data() + at, sizeof info);
  info.sh_offset = static_cast<decltype(info.sh_offset)>(file.size());
  std::memcpy(file.data() + at, &info, sizeof info);
  file += contents;
  const std::string copy = copy_of(file);
  ASSERT_NE(copy, "none");
  EXPECT_EQ(sections_of(copy).at(".debug_info").bytes, contents);
}

TEST(debug_file, a_compressed_section_counts_as_it_inflates_whatever_its_form) {
  for (const bool gnu : {false, true}) {
    SCOPED_TRACE(gnu ? "GNU form" : "standard form");
    std::vector<Section> sections = debug_file();
    if (gnu) {
      sections[2] = {".zdebug_info", SHT_PROGBITS, zlib_header(1 << 20) + "stream"};
    } else {
      sections[2].bytes = chdr(1 << 20) + "stream";
      sections[2].flags = SHF_COMPRESSED;
    }
    const std::string file = elf_file(sections);
    // The section stores fewer than 40 bytes but declares 1 MiB. That alone fills a room of 1 MiB,
    // leaving none for the rest, while 4096 bytes more are enough.
    EXPECT_NE(copy_of(file, (1 << 20) + 4096), "none");
    EXPECT_EQ(copy_of(file, 1 << 20), "none");
  }
}

TEST(debug_file, the_room_counts_every_section_copied) {
  std::vector<Section> sections = debug_file();
  sections[6].bytes = std::string(1 << 20, 'l');
  const std::string file = elf_file(sections);
  EXPECT_NE(copy_of(file, (1 << 20) + 4096), "none");
  EXPECT_EQ(copy_of(file, 1 << 20), "none");
}

TEST(debug_file, the_names_may_lie_in_the_first_sections_link) {
  const std::string file = elf_file(debug_file(), [](ElfW(Ehdr) & header, auto& table) {
    // With SHN_XINDEX in e_shstrndx, ELF keeps the real index, here 7, in sh_link of section 0. It
    // has to be saved before the next line overwrites it.
    table[0].sh_link = header.e_shstrndx;
    header.e_shstrndx = SHN_XINDEX;
  });
  EXPECT_NE(copy_of(file), "none");
}

// Each of these is no copy at all: the program's own names serve.
TEST(debug_file, a_file_that_does_not_check_gives_no_copy) {
  using Change = std::function<void(std::vector<Section>&)>;
  using HeaderChange = std::function<void(ElfW(Ehdr)&, std::vector<ElfW(Shdr)>&)>;
  // `change` edits the sections before they are laid out, `header_change` the finished headers:
  // the latter can claim sizes and offsets that the bytes do not bear out.
  struct Case {
    const char* name;
    Change change;
    HeaderChange header_change = {};
  };
  // In the cases s[1] is the note, s[2] .debug_info, s[3] .symtab, s[4] .strtab, s[5] .comment,
  // s[6] .debug_line and s.back() .shstrtab.
  const Case cases[] = {
      {"another build ID", [](auto& s) { s[1].bytes.back() ^= 1; }},
      {"no build-ID note", [](auto& s) { s[1].type = SHT_PROGBITS; }},
      {"a build-ID note among more than 1 KiB of notes",
       [](auto& s) { s[1].bytes += std::string(1025 - s[1].bytes.size(), '\0'); }},
      {"DWARF typed SHT_NOBITS", [](auto& s) { s[2].type = SHT_NOBITS; }},
      {"DWARF typed SHT_NULL", [](auto& s) { s[2].type = SHT_NULL; }},
      {"DWARF twice", [](auto& s) { s[5].name = ".debug_info"; }},
      {"DWARF in both forms", [](auto& s) { s[5] = gnu_info(zlib_header(9)); }},
      {"the GNU form shorter than its header", [](auto& s) { s[2] = gnu_info("ZLIB"); }},
      {"the GNU form of 2^56 bytes and more",
       [](auto& s) { s[2] = gnu_info(zlib_header((std::uint64_t{1} << 56) | 9)); }},
      {"the GNU form without its mark",
       [](auto& s) { s[2] = gnu_info("ZLIX" + zlib_header(9).substr(4)); }},
      {"the GNU form flagged as the standard one",
       [](auto& s) {
         s[2] = {".zdebug_info", SHT_PROGBITS, zlib_header(9) + chdr(9), SHF_COMPRESSED};
       }},
      {"a compressed section shorter than its header",
       [](auto& s) {
         s[2].bytes = chdr(9).substr(1);
         s[2].flags = SHF_COMPRESSED;
       }},
      {"a second symbol table", [](auto& s) { s[4].type = SHT_SYMTAB; }},
      {"the names typed as a symbol table", [](auto& s) { s.back().type = SHT_SYMTAB; }},
      {"a symbol table linked to no string table", [](auto& s) { s[3].link = 2; }},
      {"a symbol table linked past the table", [](auto& s) { s[3].link = 8; }},
      {"symbols of another size", [](auto& s) { s[3].entsize = sizeof(ElfW(Sym)) + 1; }},
      {"a symbol table of part of a symbol", [](auto& s) { s[3].bytes.pop_back(); }},
      {"names at e_shnum", [](auto&) {},
       [](ElfW(Ehdr) & header, auto&) { header.e_shstrndx = header.e_shnum; }},
      {"names far past the table", [](auto&) {},
       [](ElfW(Ehdr) & header, auto&) { header.e_shstrndx = 0xfff0; }},
      {"names by SHN_XINDEX past the table", [](auto&) {},
       [](ElfW(Ehdr) & header, auto& table) {
         header.e_shstrndx = SHN_XINDEX;
         // Far past the 8 sections. Its low 16 bits are zero, so an index cut to 16 bits would
         // read as section 0.
         table[0].sh_link = 0x10000;
       }},
      {"names not typed as a string table", [](auto& s) { s.back().type = SHT_PROGBITS; }},
      {"names past the end of the file", [](auto&) {},
       [](ElfW(Ehdr)&, auto& table) { table.back().sh_offset += 1 << 20; }},
      {"a section past the end of the file", [](auto&) {},
       [](ElfW(Ehdr)&, auto& table) { table[5].sh_size += 1 << 20; }},
      {"no section", [](auto&) {}, [](ElfW(Ehdr) & header, auto&) { header.e_shnum = 0; }},
      {"section headers of another size", [](auto&) {},
       [](ElfW(Ehdr) & header, auto&) { header.e_shentsize += 8; }},
      {"a table past the end of the file", [](auto&) {},
       [](ElfW(Ehdr) & header, auto&) { header.e_shnum += 1; }},
      {"another class", [](auto&) {},
       [](ElfW(Ehdr) & header, auto&) {
         header.e_ident[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS32 : ELFCLASS64;
       }},
      {"not ELF", [](auto&) {}, [](ElfW(Ehdr) & header, auto&) { header.e_ident[1] = 'F'; }},
      {"nothing to copy",
       [](auto& s) {
         s[2].name = ".comment";
         s[3].type = SHT_PROGBITS;
         s[6].name = ".comment";
       }},
  };
  // The unchanged file does give a copy, so each refusal below comes from the change its case
  // makes.
  EXPECT_NE(copy_of(elf_file(debug_file())), "none");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Section> sections = debug_file();
    c.change(sections);
    EXPECT_EQ(copy_of(elf_file(sections, c.header_change)), "none");
  }
}

TEST(debug_file, a_file_that_is_not_regular_gives_no_copy) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The write end is still open and nothing was written, so a plain read here would wait for ever
  // instead of returning.
  EXPECT_EQ(copy_debug_sections(fds[0], build_id(), kRoom), -1);
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace quill_rig::trace
