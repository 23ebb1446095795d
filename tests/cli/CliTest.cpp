// kvor-cli as a process against the simulated sensor: identification, parameters, teach,
// reset, baud rate, several sensors, and the errors with their exit codes.
#include "CliRun.h"
