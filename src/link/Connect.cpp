#include "link/Connect.h"
