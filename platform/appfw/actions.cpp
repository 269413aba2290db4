// SPDX-License-Identifier: MIT
#include "platform/appfw/actions.h"
