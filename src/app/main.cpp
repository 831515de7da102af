#include "app/program.h"

int main(int argc, char** argv) { return nodewatch_main(argc, argv); }
