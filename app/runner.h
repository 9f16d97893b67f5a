// Process entry: command line, ROM, save state, then the headless run or the window.
#pragma once

// The whole process: returns the exit code.
int runner_main(int argc, char **argv);
