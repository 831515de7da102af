#pragma once
// Finding the watched files. A name that is absent as written still matches a
// file in the same directory whose name differs only in ASCII case, as a board
// hosted on DOS writes them ("RAREADY.1"). Each watched directory is read at
// most once a pass, and only the entries that match a watched name are kept.

#include <cstddef>
#include <string>

#include "config/text_file.h"

// Makes path one of the watched names; the directory part is taken as it is.
void lookup_watch(const std::string& path);
// Forgets what the watched directories held: called at the start of a pass.
void lookup_new_pass();
// Forgets the watched names too.
void lookup_reset();

// The file is there, regular and opens for reading.
bool file_present(const std::string& path);
// Opens the file, under its name as written or as it was found.
TextFile open_watched(const std::string& path, std::size_t read_limit);
