/*
 * Passes the command line to runProgram and exits with its result.
 */
#include "driver/program.h"

int main(int argc, char** argv) { return tarnik::driver::runProgram(argc, argv); }
