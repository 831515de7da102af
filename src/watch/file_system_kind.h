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

// Whether a file's change time on a file system of f_type is its own
// kernel's clock at every change, to the second or finer: a local file
// system that keeps it (not FAT's, whose times a program may set), not one
// another machine stamps by its own clock.
bool change_times_are_ours(long f_type);
