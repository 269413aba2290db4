// SPDX-License-Identifier: MIT
#include "platform/appfw/document.h"
