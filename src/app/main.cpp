/*
 * Runs nodewatch_main once the standard descriptors are open, or exits with 1.
 */
#include "app/program.h"
#include "app/standard_descriptors.h"

int main(int argc, char** argv) {
  if (!open_closed_standard_descriptors()) return 1;
  return nodewatch_main(argc, argv);
}
