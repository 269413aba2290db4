// SPDX-License-Identifier: MIT
#include "platform/appfw/view.h"
