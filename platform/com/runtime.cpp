// SPDX-License-Identifier: MIT
#include "platform/com/object.h"

#include <cstdio>

namespace plat::com {

namespace {
// Keeps the process-wide live object count, which objectCreated and objectDestroyed move from the
// Object constructor and destructor, and formats and compares COM identities.
std::atomic<long> g_liveObjects{0};
}

long liveObjectCount() { return g_liveObjects.load(); }

namespace internal {
void objectCreated() { ++g_liveObjects; }
void objectDestroyed() { --g_liveObjects; }
} // namespace internal

std::string formatGuid(const GUID& g)
{
    // The text takes 38 characters plus the terminator, so 39 of the 40 bytes.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

bool sameObject(IUnknown* a, IUnknown* b)
{
    if (!a || !b)
        return a == b;
    // Both references last until the comparison.
    ComPtr<IUnknown> ua, ub;
    a->QueryInterface(IUnknown::iid, ua.putVoid());
    b->QueryInterface(IUnknown::iid, ub.putVoid());
    return ua.get() == ub.get();
}

} // namespace plat::com
