/*
 * Hands the command line to the host's run and exits with the status it returns.
 */
#include "platform/host.h"

int main(int argc, char** argv) { return qz::host::run(argc, argv); }
