/*
 * Hands the command line to runProgram and returns the event loop's exit code.
 */
#include "app/shell/module1.h"

int main(int argc, char** argv) {
    return valdrix::runProgram(argc, argv);
}
