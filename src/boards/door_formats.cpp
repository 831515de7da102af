#include "boards/door_formats.h"

#include <array>
#include <string>

#include "boards/board_text.h"
#include "config/ascii_case.h"

namespace {

// Lines are counted from 1, as the formats' own descriptions count them.
//
// DOOR.SYS, 52 lines. As GameSrv writes it (DLL/ClientThread.cs,
// CreateNodeDirectory), as ENiGMA½ does (core/dropfile.js, getDoorSysBuffer)
// and WWIV (bbs/dropfile.cpp, CreateDoorSysDropFile):
//   4 node number, 10 the user's full name, 11 where they call from,
//   15 security level, 18 seconds left this call, 19 minutes left this call.
constexpr std::size_t door_sys_name = 10;
constexpr std::size_t door_sys_location = 11;
constexpr std::size_t door_sys_level = 15;
constexpr std::size_t door_sys_minutes = 19;

// DOOR32.SYS, 11 lines. As GameSrv writes it (DLL/ClientThread.cs), as WWIV
// does, with the format's description quoted (bbs/dropfile.cpp,
// CreateDoor32SysDropFile), and ENiGMA½ (core/dropfile.js, getDoor32Buffer):
//   6 the user's real name, 7 handle, 8 security level, 9 time left in
//   minutes, 11 node number. No location.
// Line 9 is kept as written: WWIV writes 60 times the minutes there (the
// seconds), ENiGMA½ a fixed 546.
constexpr std::size_t door32_name = 6;
constexpr std::size_t door32_level = 8;
constexpr std::size_t door32_minutes = 9;

// CHAIN.TXT, WWIV's own, as it writes it (bbs/dropfile.cpp,
// create_chain_file): 1 user number, 2 handle, 3 real name, ... 11 security
// level, ... 16 seconds left ("%8ld.00"). No location.
constexpr std::size_t chain_name = 3;
constexpr std::size_t chain_level = 11;
constexpr std::size_t chain_seconds = 16;

// CALLINFO.BBS, Wildcat's, as WWIV writes it (bbs/dropfile.cpp,
// CreateCallInfoBbsDropFile): 1 real name, 2 speed code, 3 city (WWIV writes
// a blank), 4 security level, 5 minutes left. WWIV's speed code falls through
// its cases at 300, 1200, 2400 and 19200 bps and then writes more than one
// line there, which moves every later line: the file is read as written.
constexpr std::size_t callinfo_name = 1;
constexpr std::size_t callinfo_location = 3;
constexpr std::size_t callinfo_level = 4;
constexpr std::size_t callinfo_minutes = 5;

constexpr std::array<DoorFormatInfo, 4> formats{{
    {DoorFormat::door_sys, "DOOR.SYS", door_sys_minutes},
    {DoorFormat::door32_sys, "DOOR32.SYS", door32_minutes},
    {DoorFormat::chain_txt, "CHAIN.TXT", chain_seconds},
    {DoorFormat::callinfo_bbs, "CALLINFO.BBS", callinfo_minutes},
}};

const DoorFormatInfo& info_of(DoorFormat format) {
  for (const DoorFormatInfo& f : formats)
    if (f.format == format) return f;
  return formats[0];
}

}  // namespace

std::span<const DoorFormatInfo> door_formats() { return formats; }

const DoorFormatInfo* door_format_named(std::string_view name) {
  for (const DoorFormatInfo& f : formats)
    if (ascii_lower(std::string(name)) == ascii_lower(std::string(f.file_name))) return &f;
  return nullptr;
}

DoorFileCaller caller_from_door_file(DoorFormat format, std::string_view bytes,
                                     TextCharset charset) {
  const TextCharset settled = settle_charset(bytes, charset);
  const TextLines text = text_lines(bytes);
  DoorFileCaller result;
  result.lines = text.lines.size();
  if (text.complete < info_of(format).lines_needed) return result;
  const auto line = [&](std::size_t n) { return std::string_view(text.lines[n - 1]); };
  const auto words = [&](std::size_t n) { return pc_text(trimmed(line(n)), settled); };
  BoardCaller caller;
  switch (format) {
    case DoorFormat::door_sys:
      caller.first_name = words(door_sys_name);
      caller.location = words(door_sys_location);
      caller.security_level = decimal_number(line(door_sys_level));
      caller.minutes_left = decimal_number(line(door_sys_minutes));
      break;
    case DoorFormat::door32_sys:
      caller.first_name = words(door32_name);
      caller.security_level = decimal_number(line(door32_level));
      caller.minutes_left = decimal_number(line(door32_minutes));
      break;
    case DoorFormat::chain_txt: {
      caller.first_name = words(chain_name);
      caller.security_level = decimal_number(line(chain_level));
      const std::optional<int> seconds = decimal_number(line(chain_seconds));
      if (seconds) caller.minutes_left = *seconds / 60;
      break;
    }
    case DoorFormat::callinfo_bbs:
      caller.first_name = words(callinfo_name);
      caller.location = words(callinfo_location);
      caller.security_level = decimal_number(line(callinfo_level));
      caller.minutes_left = decimal_number(line(callinfo_minutes));
      break;
  }
  result.caller = std::move(caller);
  return result;
}
