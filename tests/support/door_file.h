#pragma once
// A door file as boards write it: thirteen lines ending in CR LF, the
// caller's first and last name, location, security level and minutes left
// on lines 7 to 12.

#include <string>
#include <string_view>

inline std::string door(std::string_view first, std::string_view last, std::string_view location,
                        std::string_view security, std::string_view minutes) {
  std::string d = "KELVARET BBS\r\nSYSOP\r\nSYSOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n";
  for (std::string_view line : {first, last, location, std::string_view("1"), security, minutes})
    d += std::string(line) + "\r\n";
  return d + "-1\r\n";
}
