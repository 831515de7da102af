#pragma once
// Opening a file that nodewatch appends lines to (the caller log, the events
// file) so that another local user cannot lead the lines elsewhere: a
// symbolic link is followed only when it is our own or root's (those of
// /dev are root's), and a regular file must be our own. Otherwise a user who
// may write in the directory could plant a link to one of our files (a
// shell's start-up file, say) and have caller text appended there.
//
// And mending a line that a crash, a power cut or a full disk left torn, so
// that the next line is not glued to the fragment.

#include <string>

// The descriptor of path opened with flags (O_CREAT makes it with mode), or
// -1 with why: the system's reason, or which of the rules above it breaks.
int open_to_append(const std::string& path, int flags, int mode, std::string& why);

// Whether the regular file open on fd holds bytes after its last line feed:
// one read of its last byte. False for anything else, and for an empty file.
bool ends_mid_line(int fd);
