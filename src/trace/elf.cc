/*
 * Finds build-ID notes in memory and places program counters in the loaded objects. place_frames()
 * clears the result, then has dl_iterate_phdr call place_in_object() for one object after another,
 * with a PlaceJob to carry the input and the result. The first call is taken to be for the program
 * and alone reads the build ID; program_seen tells the later calls apart.
 */
#include "trace/elf.h"

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <string_view>

namespace quill_rig::trace {

bool find_build_id(const unsigned char* p, const unsigned char* end, BuildId& id) {
  while (end - p >= static_cast<std::ptrdiff_t>(sizeof(ElfW(Nhdr)))) {
    ElfW(Nhdr) note;
    std::copy(p, p + sizeof note, reinterpret_cast<unsigned char*>(&note));
    // Widened to 64 bits before the padding to 4 is added: 5 becomes 8, and 0xffffffff becomes
    // 0x100000000 instead of wrapping to 0.
    const std::uint64_t name_size = (std::uint64_t{note.n_namesz} + 3) & ~std::uint64_t{3};
    const std::uint64_t desc_size = (std::uint64_t{note.n_descsz} + 3) & ~std::uint64_t{3};
    const auto left = static_cast<std::uint64_t>(end - p) - sizeof note;
    // The name is checked first, so that `left - name_size` cannot wrap.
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
    // Both subtractions come after the comparison that keeps them from wrapping. In a segment of
    // 0x500 bytes at 0x1000, 0x200 bytes at 0x1400 do not fit: 0x400 is more than 0x300.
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
        // Less the load address: a pc of 0x7f0000001234 in an object loaded at 0x7f0000000000
        // gives 0x1234.
        placed.address[f] = pc - info->dlpi_addr;
        break;
      }
    }
  }
  // Any other value would end the walk before the remaining objects.
  return 0;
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
  // Also resets program_seen, without which a reused `placed` would take no object for the
  // program.
  placed = {};
  PlaceJob job{pcs, placed};
  dl_iterate_phdr(place_in_object, &job);
}

}  // namespace quill_rig::trace
