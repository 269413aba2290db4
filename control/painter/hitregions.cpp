// SPDX-License-Identifier: MIT
#include "control/painter/hitregions.h"

#include <algorithm>
#include <cmath>

namespace arbrix::internal {

// Keeps the regions of a drawing pass in paint order and answers point and node queries on them.
// add only appends; hitTest scans that list backwards, while hitTestNode and newest go through
// findSlot, which first lets index() chain whatever was added since the last query. Slots and
// chain links hold index + 1, so zero can mean "none". The const queries update the mutable index,
// so they count as writes when calls could overlap.
bool regionContains(const HitRegion& r, float px, float py)
{
    double x = r.x, y = r.y, w = r.w, h = r.h;
    double cy = y + h / 2;
    switch (r.shape) {
    case shapeRectangle:
        return x <= px && px <= x + w && y <= py && py <= y + h;
    case shapeEllipse: {
        // Scaled so that the ellipse becomes the unit circle. With zero width or height the
        // quotient is infinite or NaN, the comparison fails, and nothing is hit.
        double dx = (px - (x + w / 2)) / (w / 2);
        double dy = (py - cy) / (h / 2);
        return dx * dx + dy * dy <= 1.0;
    }
    case shapeWedge: {
        double n = std::trunc(std::fabs(py - cy));
        double ox = px - x;
        return 0 <= ox && ox <= w && n <= ox * h / (2 * w);
    }
    case shapeDiamond: {
        // The half-height allowed grows from the nearer side corner: with w 20 and h 10, a point 4
        // from the left may be 2 off the middle, and 2.9 still passes after truncation.
        double n = std::trunc(std::fabs(py - cy));
        double left = px - x;
        double right = (x + w) - px;
        if (left <= w / 2)
            return 0 <= left && n <= left * h / w;
        return 0 <= right && right <= w / 2 && n <= right * h / w;
    }
    default:
        return false;
    }
}

namespace {

std::size_t hashOf(TreeNodeId node)
{
    // The low bits of a product depend only on the low bits of the id, so the shift brings better
    // mixed bits down to where the mask reads them.
    return std::size_t(std::uint64_t(std::uint32_t(node)) * 0x9E3779B97F4A7C15ull >> 20);
}

} // namespace

const HitRegions::Slot* HitRegions::findSlot(TreeNodeId node) const
{
    // Must come before the table is read, or regions added since the last query would be missed.
    index();
    if (m_table.empty())
        return nullptr;
    const std::size_t mask = m_table.size() - 1;
    // Ends because the table is at most half full, so the probe meets a free slot.
    for (std::size_t i = hashOf(node) & mask;; i = (i + 1) & mask) {
        const Slot& s = m_table[i];
        if (s.newest == 0)
            return nullptr;
        if (s.node == node)
            return &s;
    }
}

HitRegions::Slot* HitRegions::slotOf(TreeNodeId node) const
{
    // Tests for room as if the node were new: 64 slots take 32 nodes, and the next lookup doubles
    // the table. Growth moves the slots, so a returned pointer holds only until the next call.
    if (2 * (m_nodes + 1) > m_table.size())
        grow();
    const std::size_t mask = m_table.size() - 1;
    for (std::size_t i = hashOf(node) & mask;; i = (i + 1) & mask) {
        Slot& s = m_table[i];
        if (s.newest == 0 || s.node == node)
            return &s;
    }
}

void HitRegions::grow() const
{
    std::vector<Slot> old = std::move(m_table);
    // Starting at 64 and doubling keeps the size a power of two, which the masks need.
    m_table.assign(std::max<std::size_t>(64, 2 * old.size()), Slot{});
    const std::size_t mask = m_table.size() - 1;
    for (const Slot& s : old) {
        if (s.newest == 0)
            continue;
        std::size_t i = hashOf(s.node) & mask;
        while (m_table[i].newest != 0)
            i = (i + 1) & mask;
        m_table[i] = s;
    }
}

void HitRegions::add(const HitRegion& r)
{
    m_regions.push_back(r);
}

void HitRegions::index() const
{
    m_previous.reserve(m_regions.size());
    // The length of m_previous records how far indexing has come. Regions of nodes 7, 9, 7 give
    // links 0, 0, 1 and leave newest at 3 for node 7 and 2 for node 9.
    for (std::size_t i = m_previous.size(); i < m_regions.size(); ++i) {
        const TreeNodeId node = m_regions[i].node;
        Slot* s = slotOf(node);
        if (s->newest == 0) {
            s->node = node;
            ++m_nodes;
        }
        m_previous.push_back(s->newest);
        s->newest = std::uint32_t(i + 1);
    }
}

void HitRegions::clear()
{
    m_regions.clear();
    m_previous.clear();
    // An unindexed pass left the table blank, so the wipe is skipped; otherwise the slots are
    // blanked but their storage stays.
    if (m_nodes != 0)
        std::fill(m_table.begin(), m_table.end(), Slot{});
    m_nodes = 0;
}

TreeNodeId HitRegions::hitTest(float px, float py) const
{
    for (auto it = m_regions.rbegin(); it != m_regions.rend(); ++it)
        if (regionContains(*it, px, py))
            return it->node;
    return 0;
}

// True with zero flags means the node has regions but the point misses them.
bool HitRegions::hitTestNode(float px, float py, TreeNodeId node, LONG* flags) const
{
    *flags = 0;
    const Slot* s = findSlot(node);
    if (!s)
        return false;
    for (std::uint32_t i = s->newest; i != 0; i = m_previous[i - 1])
        if (regionContains(m_regions[i - 1], px, py))
            *flags |= m_regions[i - 1].mask;
    return true;
}

// Compares the whole mask, not single bits. The pointer is good until the next add or clear.
const HitRegion* HitRegions::newest(TreeNodeId node, LONG mask) const
{
    const Slot* s = findSlot(node);
    if (!s)
        return nullptr;
    for (std::uint32_t i = s->newest; i != 0; i = m_previous[i - 1])
        if (m_regions[i - 1].mask == mask)
            return &m_regions[i - 1];
    return nullptr;
}

} // namespace arbrix::internal
