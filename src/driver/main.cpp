/*
 * Hands the program's arguments to run_driver and returns its exit status.
 */
#include "driver/driver.h"

int main(int argc, char** argv) { return tarvel::run_driver(argc, argv); }
