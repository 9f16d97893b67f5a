// Process entry: everything lives in the runner so tests can drive it.
#include "app/runner.h"

int main(int argc, char **argv) { return runner_main(argc, argv); }
