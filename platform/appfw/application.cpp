// SPDX-License-Identifier: MIT
#include "platform/appfw/application.h"
