// SPDX-License-Identifier: MIT
// Small helpers the document's files share.
#pragma once

#include "hostcommon/comcalls.h"

namespace qm::studio::internal {

using qm::bstr;
using qm::check;
using qm::need;
using qm::qstr;

} // namespace qm::studio::internal
