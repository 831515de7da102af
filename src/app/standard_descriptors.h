#pragma once
// Standard input, output and error open, whatever the program was started
// with: a closed one would lend its number to the next file opened (an
// events file, the caller log), and what is meant for the closed one would
// land in that file.

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, the
// other way round (standard input for writing, output and error for
// reading), so that the number is taken and a use of it still fails as on a
// closed descriptor: a monitor with no output still says so and ends. False
// when one cannot be.
bool open_closed_standard_descriptors();
