#pragma once
// The decimal parameters of the escape sequences the renderer sends.

#include <string>

// Appends n (0 or more) in decimal.
inline void append_number(std::string& out, int n) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && len < 11);
  while (len > 0) out += buf[--len];
}

// How many digits append_number writes for n.
inline int digits(int n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}
