#include "driver/program.h"

int main(int argc, char** argv) { return idxsort::run_idxsort(argc, argv); }
