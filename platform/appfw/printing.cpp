// SPDX-License-Identifier: MIT
#include "platform/appfw/printing.h"
