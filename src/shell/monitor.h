#pragma once
// The program's entry: the node count from the command line, the start-up
// sequence, and the monitor loop with its quit confirmation.

int nodewatch_main(int argc, char** argv);
