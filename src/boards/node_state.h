#pragma once
// The three states a node can be in, whatever kind of board it belongs to:
// ready for a caller, in use, or off-hook (not answering).

enum class NodeState { ready, in_use, off_hook };

// "ready", "in use" or "off-hook".
constexpr const char* state_word(NodeState state) {
  switch (state) {
    case NodeState::ready:
      return "ready";
    case NodeState::in_use:
      return "in use";
    case NodeState::off_hook:
      break;
  }
  return "off-hook";
}
