// SPDX-License-Identifier: MIT
#include "platform/appfw/mdiframe.h"
