#pragma once
// The caller panels: for a node in use, its caller's name, security level,
// location and minutes left from the node's door file, each cut at the
// panel's right edge; blank for a node that is off-hook.

void get_user_info();
void print_text(int x, int y, int counter);
