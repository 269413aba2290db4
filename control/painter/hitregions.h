// SPDX-License-Identifier: MIT
// The regions a drawing pass painted, newest first, for hit tests.
#pragma once

#include <cstdint>
#include <vector>

#include "arbrix/typelib.h"

namespace arbrix::internal {

enum RegionShape : int { shapeRectangle = 0, shapeEllipse = 1, shapeWedge = 2, shapeDiamond = 3 };

struct HitRegion {
    TreeNodeId node = 0;
    int shape = shapeRectangle;
    LONG mask = 0; // ArHitMasks, or 128 for the small marks
    float x = 0, y = 0, w = 0, h = 0;
};

// Whether the region contains (px, py). Rectangles include their edges; an ellipse is the one
// inscribed in the box; a wedge has its apex at the left middle and its base on the right edge;
// a diamond has its corners at the side midpoints. Wedge and diamond compare the vertical
// distance from the middle truncated to a whole number. Other shapes contain nothing.
bool regionContains(const HitRegion& r, float px, float py);

class HitRegions {
public:
    void add(const HitRegion& r);
    // The same, from its fields: a pass adds tens of thousands, and each is stored straight
    // where it goes rather than built and copied.
    void add(TreeNodeId node, int shape, LONG mask, float x, float y, float w, float h)
    {
        HitRegion& r = m_regions.emplace_back();
        r.node = node;
        r.shape = shape;
        r.mask = mask;
        r.x = x;
        r.y = y;
        r.w = w;
        r.h = h;
    }
    void clear();
    bool empty() const { return m_regions.empty(); }
    std::size_t size() const { return m_regions.size(); }
    // The node of the newest region containing the point, 0 for none.
    TreeNodeId hitTest(float px, float py) const;
    // The masks of the node's regions containing the point, ORed; false when the node has none.
    bool hitTestNode(float px, float py, TreeNodeId node, LONG* flags) const;
    // The node's newest region with exactly this mask, or null.
    const HitRegion* newest(TreeNodeId node, LONG mask) const;
    // All regions, oldest first.
    const std::vector<HitRegion>& all() const { return m_regions; }

private:
    // A pass adds some regions for each of thousands of nodes and starts afresh every frame:
    // the regions of one node are chained newest to oldest through m_previous, and an open
    // table that keeps its storage between passes finds each node's newest region. The chains
    // are made when a query first needs them, not while the pass paints: a node's first slot
    // lookup is a cache miss that the pass's pixels would make a miss in memory.
    struct Slot {
        TreeNodeId node = 0;
        std::uint32_t newest = 0; // index + 1 of the node's newest region; 0: a free slot
    };
    // Chains the regions added since the last query.
    void index() const;
    Slot* slotOf(TreeNodeId node) const;
    const Slot* findSlot(TreeNodeId node) const;
    void grow() const;

    std::vector<HitRegion> m_regions; // oldest first
    // The index, brought up to date by index(), which the const queries call.
    mutable std::vector<std::uint32_t> m_previous; // per region: index + 1 of the node's previous
    mutable std::vector<Slot> m_table;             // a power of two in size, at most half full
    mutable std::size_t m_nodes = 0;
};

} // namespace arbrix::internal
