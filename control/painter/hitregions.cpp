// SPDX-License-Identifier: MIT
#include "control/painter/hitregions.h"

#include <cmath>

namespace arbrix::internal {

bool regionContains(const HitRegion& r, float px, float py)
{
    double x = r.x, y = r.y, w = r.w, h = r.h;
    double cy = y + h / 2;
    switch (r.shape) {
    case shapeRectangle:
        return x <= px && px <= x + w && y <= py && py <= y + h;
    case shapeEllipse: {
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

void HitRegions::add(const HitRegion& r)
{
    m_byNode[r.node].push_back(m_regions.size());
    m_regions.push_back(r);
}

void HitRegions::clear()
{
    m_regions.clear();
    m_byNode.clear();
}

TreeNodeId HitRegions::hitTest(float px, float py) const
{
    for (auto it = m_regions.rbegin(); it != m_regions.rend(); ++it)
        if (regionContains(*it, px, py))
            return it->node;
    return 0;
}

bool HitRegions::hitTestNode(float px, float py, TreeNodeId node, LONG* flags) const
{
    *flags = 0;
    auto it = m_byNode.find(node);
    if (it == m_byNode.end())
        return false;
    for (std::size_t i : it->second)
        if (regionContains(m_regions[i], px, py))
            *flags |= m_regions[i].mask;
    return true;
}

const HitRegion* HitRegions::newest(TreeNodeId node, LONG mask) const
{
    auto it = m_byNode.find(node);
    if (it == m_byNode.end())
        return nullptr;
    for (auto i = it->second.rbegin(); i != it->second.rend(); ++i)
        if (m_regions[*i].mask == mask)
            return &m_regions[*i];
    return nullptr;
}

} // namespace arbrix::internal
