#pragma once
// The status scan: each watched node's semaphores tell whether it is ready,
// in use or off-hook; its label shows it and user_flag records it.

#include <cstdint>

void check_node();

// What node n's semaphores say now, as check_node would find it, without
// drawing anything: NODE_READY, NODE_IN_USE or NODE_OFF_HOOK.
std::int16_t semaphore_state(int node);
