// kvor-cli calib read, calib write and hwinfo against the simulated sensor.
#include "CliRun.h"
