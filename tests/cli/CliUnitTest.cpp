// The command line of kvor-cli: options, targets and the targets file.
#include <gtest/gtest.h>

#include "cli/Cli.h"
