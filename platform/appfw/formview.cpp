// SPDX-License-Identifier: MIT
#include "platform/appfw/formview.h"
