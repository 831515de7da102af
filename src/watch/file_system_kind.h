#pragma once
// Which file systems inotify cannot be trusted on: those whose files other
// machines (or a user-space server) change behind the kernel's back, so that
// no notification ever comes for their changes.

#include <optional>
#include <string>

// The name of a network or user-space file system for statfs's f_type
// ("nfs", "cifs", "fuse", ...), or nothing for a local one.
std::optional<std::string> remote_file_system(long f_type);

// statfs's f_type for path, or nothing (with errno set) when it fails.
std::optional<long> file_system_type(const std::string& path);
