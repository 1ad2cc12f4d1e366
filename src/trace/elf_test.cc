#include "trace/elf.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstring>
#include <string>

namespace quill_rig::trace {
namespace {

constexpr unsigned char kId[20] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x00, 0xff,
                                   0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe, 0x0a, 0xa0};

// A note as the linker writes it: header, name and description, each padded
// to 4 bytes, in this machine's byte order.
std::string note(std::uint32_t type, std::string name, std::string desc) {
  ElfW(Nhdr) header = {};
  header.n_namesz = static_cast<decltype(header.n_namesz)>(name.size());
  header.n_descsz = static_cast<decltype(header.n_descsz)>(desc.size());
  header.n_type = type;
  name.resize((name.size() + 3) & ~std::size_t{3}, '\0');
  desc.resize((desc.size() + 3) & ~std::size_t{3}, '\0');
  return std::string(reinterpret_cast<const char*>(&header), sizeof header) + name + desc;
}

const std::string kGnu("GNU", 4);
const std::string kIdBytes(reinterpret_cast<const char*>(kId), sizeof kId);
const std::string kBuildIdNote = note(NT_GNU_BUILD_ID, kGnu, kIdBytes);
const std::string kAbiTagNote = note(NT_GNU_ABI_TAG, kGnu, std::string(16, '\3'));

// What find_build_id reads of `notes`, as hex; "none" when it finds nothing.
// The bytes lie in a buffer a little longer than `notes`, as a note segment
// lies among other bytes, so that reading past the end gives a wrong answer
// rather than a crash.
std::string build_id_of(const std::string& notes) {
  std::string memory = notes + kBuildIdNote;
  const auto* p = reinterpret_cast<const unsigned char*>(memory.data());
  BuildId id;
  if (!find_build_id(p, p + notes.size(), id)) return "none";
  std::string hex;
  id.append_hex(hex);
  return hex;
}

TEST(build_id_note, is_read_whole_among_other_notes) {
  const std::string hex = "0123456789abcdef00ff1032547698badcfe0aa0";
  EXPECT_EQ(build_id_of(kBuildIdNote), hex);
  EXPECT_EQ(build_id_of(kAbiTagNote + kBuildIdNote), hex);
  EXPECT_EQ(build_id_of(kBuildIdNote + kAbiTagNote), hex);
  // Of another owner, or another type of GNU's: not a build ID.
  EXPECT_EQ(build_id_of(note(NT_GNU_BUILD_ID, std::string("GNV", 4), kIdBytes)), "none");
  EXPECT_EQ(build_id_of(note(NT_GNU_ABI_TAG, kGnu, kIdBytes)), "none");
  EXPECT_EQ(build_id_of(kAbiTagNote), "none");
  EXPECT_EQ(build_id_of(""), "none");
  // An ID of an odd length, one as long as `BuildId` holds, and one longer.
  EXPECT_EQ(build_id_of(note(NT_GNU_BUILD_ID, kGnu, "\x12\x34\x56")), "123456");
  std::string longest;
  for (int i = 0; i < 64; ++i)
    longest += "a5";
  EXPECT_EQ(build_id_of(note(NT_GNU_BUILD_ID, kGnu, std::string(64, '\xa5'))), longest);
  EXPECT_EQ(build_id_of(note(NT_GNU_BUILD_ID, kGnu, std::string(65, 'x')) + kAbiTagNote), "none");
}

// A segment of notes that ends inside a note, as one whose size was cut,
// gives no build ID, however short of its end it stops.
TEST(build_id_note, cut_short_gives_none) {
  for (std::size_t cut : {1, 3, 4, 8, 20, 24, 32}) {
    SCOPED_TRACE("cut by " + std::to_string(cut));
    EXPECT_EQ(build_id_of(kBuildIdNote.substr(0, kBuildIdNote.size() - cut)), "none");
    EXPECT_EQ(build_id_of(kAbiTagNote + kBuildIdNote.substr(0, kBuildIdNote.size() - cut)), "none");
  }
  // A name or description size that no segment holds.
  std::string huge = kBuildIdNote;
  ElfW(Nhdr) header;
  std::memcpy(&header, huge.data(), sizeof header);
  header.n_descsz = 0xfffffff0;
  std::memcpy(huge.data(), &header, sizeof header);
  EXPECT_EQ(build_id_of(huge), "none");
  header.n_descsz = sizeof kId;
  header.n_namesz = 0xfffffff0;
  std::memcpy(huge.data(), &header, sizeof header);
  EXPECT_EQ(build_id_of(huge), "none");
}

}  // namespace
}  // namespace quill_rig::trace
