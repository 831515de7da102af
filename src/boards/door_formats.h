#pragma once
// The door files other than DORINFO that boards write while a door runs
// (DOOR.SYS, DOOR32.SYS, CHAIN.TXT, CALLINFO.BBS), read for the caller they
// name. Each has its own "whole file" rule: the lines up to the last one read
// must all be there, each ended by a line feed, so that a file the board is
// still writing gives no caller.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "boards/board_source.h"

enum class DoorFormat { door_sys, door32_sys, chain_txt, callinfo_bbs };

struct DoorFormatInfo {
  DoorFormat format;
  const char* file_name;     // as boards name it, in upper case
  std::size_t lines_needed;  // the line (from 1) the last field read is on
};

// Every format, in the order a node's directory is searched for one.
std::span<const DoorFormatInfo> door_formats();
// The format a file is named for, in any case ("door.sys"); nullptr for none.
const DoorFormatInfo* door_format_named(std::string_view name);

struct DoorFileCaller {
  std::optional<BoardCaller> caller;  // only when the file is whole
  std::size_t lines = 0;              // lines read, ended or not
};

// The caller a door file's text names, its text turned into the PC's
// character set from charset.
DoorFileCaller caller_from_door_file(DoorFormat format, std::string_view bytes,
                                     TextCharset charset);
