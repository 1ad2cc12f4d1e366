#include "trace/elf.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace quill_rig::trace {

bool find_build_id(const unsigned char* p, const unsigned char* end, BuildId& id) {
  while (end - p >= static_cast<std::ptrdiff_t>(sizeof(ElfW(Nhdr)))) {
    ElfW(Nhdr) note;
    std::copy(p, p + sizeof note, reinterpret_cast<unsigned char*>(&note));
    const std::uint64_t name_size = (std::uint64_t{note.n_namesz} + 3) & ~std::uint64_t{3};
    const std::uint64_t desc_size = (std::uint64_t{note.n_descsz} + 3) & ~std::uint64_t{3};
    const auto left = static_cast<std::uint64_t>(end - p) - sizeof note;
    if (name_size > left || desc_size > left - name_size) return false;
    const unsigned char* name = p + sizeof note;
    const unsigned char* desc = name + name_size;
    if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
        std::string_view(reinterpret_cast<const char*>(name), 4) == std::string_view("GNU", 4) &&
        note.n_descsz <= sizeof id.bytes) {
      std::copy(desc, desc + note.n_descsz, id.bytes);
      id.size = note.n_descsz;
      return true;
    }
    p = desc + desc_size;
  }
  return false;
}

namespace {

// Whether [start, start + size) lies inside a loaded segment of `info`: the
// note segment that a removed note section leaves behind points at nothing.
bool is_loaded(const dl_phdr_info* info, ElfW(Addr) start, ElfW(Xword) size) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_LOAD && start >= ph.p_vaddr && size <= ph.p_memsz &&
        start - ph.p_vaddr <= ph.p_memsz - size) {
      return true;
    }
  }
  return false;
}

void read_build_id(const dl_phdr_info* info, BuildId& id) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_NOTE || ph.p_memsz == 0 || !is_loaded(info, ph.p_vaddr, ph.p_memsz)) {
      continue;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
    if (find_build_id(p, p + ph.p_memsz, id)) return;
  }
}

struct PlaceJob {
  const Pcs& pcs;
  Placed& placed;
};

int place_in_object(dl_phdr_info* info, std::size_t, void* data) {
  auto& [pcs, placed] = *static_cast<PlaceJob*>(data);
  // The C library reports the program itself first.
  const char* name = placed.program_seen ? info->dlpi_name : "";
  if (!placed.program_seen) read_build_id(info, placed.build_id);
  placed.program_seen = true;
  for (int f = 0; f < pcs.count; ++f) {
    if (placed.object[f] != nullptr) continue;
    const std::uintptr_t pc = pcs.pc[f];
    for (int i = 0; i < info->dlpi_phnum; ++i) {
      const ElfW(Phdr)& ph = info->dlpi_phdr[i];
      const std::uintptr_t start = info->dlpi_addr + ph.p_vaddr;
      if (ph.p_type == PT_LOAD && pc >= start && pc - start < ph.p_memsz) {
        placed.object[f] = name != nullptr ? name : "";
        placed.address[f] = pc - info->dlpi_addr;
        break;
      }
    }
  }
  return 0;
}

bool read_at(int fd, void* to, std::size_t size, std::uint64_t offset) {
  return ::pread(fd, to, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// Whether `fd` holds a whole ELF file of this program's class (its section
// headers, which come last, and every section lie inside it) with a note
// section that gives the build ID `id`, and whose sections take no more than
// `max_bytes` in memory, the compressed ones as inflated.
bool is_debug_file_of(int fd, const BuildId& id, std::uint64_t max_bytes) {
  struct stat st;
  ElfW(Ehdr) header;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !read_at(fd, &header, sizeof header, 0)) {
    return false;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (!std::equal(header.e_ident, header.e_ident + SELFMAG, ELFMAG) ||
      header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
      header.e_shentsize != sizeof(ElfW(Shdr)) || header.e_shoff > size ||
      header.e_shnum * std::uint64_t{sizeof(ElfW(Shdr))} > size - header.e_shoff) {
    return false;
  }
  bool matches = false;
  std::uint64_t in_memory = 0;
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    ElfW(Shdr) section;
    if (!read_at(fd, &section, sizeof section,
                 header.e_shoff + i * std::uint64_t{sizeof section})) {
      return false;
    }
    if (section.sh_type == SHT_NOBITS || section.sh_type == SHT_NULL) continue;
    if (section.sh_offset > size || section.sh_size > size - section.sh_offset) return false;
    // What libbacktrace maps of the file, and what it inflates.
    std::uint64_t bytes = section.sh_size;
    if ((section.sh_flags & SHF_COMPRESSED) != 0) {
      ElfW(Chdr) compressed;
      if (!read_at(fd, &compressed, sizeof compressed, section.sh_offset)) return false;
      bytes += compressed.ch_size;
    }
    if (bytes > max_bytes - in_memory) return false;
    in_memory += bytes;
    // A build-ID note is a few dozen bytes; a section of notes that holds it
    // is read whole, and no larger one.
    unsigned char notes[1024];
    BuildId found;
    if (!matches && section.sh_type == SHT_NOTE && section.sh_size <= sizeof notes &&
        read_at(fd, notes, section.sh_size, section.sh_offset) &&
        find_build_id(notes, notes + section.sh_size, found)) {
      if (!(found == id)) return false;
      matches = true;
    }
  }
  return matches;
}

}  // namespace

void BuildId::append_hex(std::string& out) const {
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back("0123456789abcdef"[bytes[i] >> 4]);
    out.push_back("0123456789abcdef"[bytes[i] & 15]);
  }
}

bool BuildId::operator==(const BuildId& other) const {
  return size == other.size && std::equal(bytes, bytes + size, other.bytes);
}

void place_frames(const Pcs& pcs, Placed& placed) {
  placed = {};
  PlaceJob job{pcs, placed};
  dl_iterate_phdr(place_in_object, &job);
}

std::string debug_file_path(const BuildId& id) {
  std::string hex;
  id.append_hex(hex);
  return "/usr/lib/debug/.build-id/" + hex.substr(0, 2) + "/" + hex.substr(2) + ".debug";
}

int open_debug_file(const BuildId& id, std::uint64_t max_bytes) {
  if (id.size <= 1) return -1;
  const int fd = ::open(debug_file_path(id).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (!is_debug_file_of(fd, id, max_bytes)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace quill_rig::trace
