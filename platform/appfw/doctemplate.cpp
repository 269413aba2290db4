// SPDX-License-Identifier: MIT
#include "platform/appfw/doctemplate.h"
