#pragma once
// The status scan: each watched node's semaphores tell whether it is ready,
// in use or off-hook; its label shows it and user_flag records it.

void check_node();
