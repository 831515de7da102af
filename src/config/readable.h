#pragma once
// Whether what the board left on disk can be read by the user nodewatch runs
// as: a file or directory that is there but does not open to it shows as
// nothing at all (a node off-hook, no caller), so --check and --json say so,
// naming that user. Any kind of board's files go through here.

#include <string>

// Who this process reads files as, for messages: "user nobody (uid 65534)".
std::string reading_user();

// Why path, which is there, cannot be read, or empty when it can, or when
// nothing is there. A directory must be searchable, for its files to be
// looked up in it; a file must open for reading. Something neither a file
// nor a directory is left to the caller to judge. The text follows the path
// in a message: "cannot be read by user nobody (uid 65534), the user
// nodewatch runs as (Permission denied)".
std::string why_unreadable(const std::string& path);
