// SPDX-License-Identifier: MIT
#include "tests/control/ctl/arxfixture.h"
