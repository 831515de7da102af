#include "watch/file_system_kind.h"

#include <sys/vfs.h>

#include <array>
#include <utility>

namespace {

// The magic numbers of linux/magic.h and of the file systems' own sources
// (vboxsf's VBOXSF_SUPER_MAGIC, ceph's CEPH_SUPER_MAGIC), kept here so that
// no kernel header of a particular version is needed.
constexpr std::array<std::pair<long, const char*>, 11> remote_kinds{{
    {0x6969, "nfs"},
    {0x517B, "smb"},
    {0xFF534D42, "cifs"},
    {0xFE534D42, "smb2"},
    {0x01021997, "9p"},
    {0x65735546, "fuse"},
    {0x786F4256, "vboxsf"},
    {0x5346414F, "afs"},
    {0x00C36400, "ceph"},
    {0x73757245, "coda"},
    {0x564C, "ncp"},
}};

}  // namespace

std::optional<std::string> remote_file_system(long f_type) {
  // f_type is a signed word: CIFS's 0xFF534D42 may come back negative.
  const unsigned long type = static_cast<unsigned long>(f_type) & 0xFFFFFFFFul;
  for (const auto& [magic, name] : remote_kinds)
    if (static_cast<unsigned long>(magic) == type) return std::string(name);
  return std::nullopt;
}

std::optional<long> file_system_type(const std::string& path) {
  struct statfs fs {};
  if (::statfs(path.c_str(), &fs) != 0) return std::nullopt;
  return static_cast<long>(fs.f_type);
}

bool change_times_are_ours(long f_type) {
  // MSDOS_SUPER_MAGIC (msdos and vfat) and EXFAT_SUPER_MAGIC keep no change
  // time of their own.
  constexpr unsigned long fat = 0x4d44, exfat = 0x2011BAB0;
  const unsigned long type = static_cast<unsigned long>(f_type) & 0xFFFFFFFFul;
  return type != fat && type != exfat && !remote_file_system(f_type);
}
