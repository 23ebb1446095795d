// kvor-cli measure and video against the simulated sensor.
#include "CliRun.h"
