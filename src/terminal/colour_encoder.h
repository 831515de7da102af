#pragma once
// How a cell's colours go out, one encoder per colour mode: the SGR
// parameters that set a DOS foreground (0-15) or background (0-7) colour.
// The renderer writes the rest of the sequence and sends a parameter only
// when its colour changes, so an unchanged screen costs the same in every
// mode.

#include <string>

#include "terminal/terminal_encoding.h"

class ColourEncoder {
 public:
  virtual ~ColourEncoder() = default;
  virtual void foreground(int dos_colour, std::string& out) const = 0;
  virtual void background(int dos_colour, std::string& out) const = 0;
  // Whether a foreground must open its own sequence (or follow only colour
  // parameters) rather than come after a reset or a blink in one.
  virtual bool foreground_leads() const { return false; }
};

// The one encoder of each colour mode.
const ColourEncoder& colour_encoder(ColourMode mode);
