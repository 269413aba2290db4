// SPDX-License-Identifier: MIT
// Drawing helpers the programs' pictures share (icons, toolbar strips, splash and about faces):
// the font their texts use, the strip of toolbar pictograms and the tree of discs that stands for
// the program.
#pragma once

#include <functional>
#include <span>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>

class QPainter;

namespace qm {

// One toolbar picture, drawn into a cell whose top left is (0, 0).
using Pictogram = std::function<void(QPainter&)>;

// The pictures' font at `pixels` pixels high.
QFont pictureFont(int pixels, bool bold);

// A disc with a border darker than its fill.
void drawDisc(QPainter& p, QPointF centre, qreal radius, const QColor& fill);
// A thin grey line between two nodes.
void drawLink(QPainter& p, QPointF a, QPointF b);

// The help button's picture: a white question mark in a blue disc.
void drawHelpMark(QPainter& p, QPointF centre, qreal radius);

// A red root disc with a ring of six children in `childColors` and two grandchildren each, as the
// tree view draws a tree; `spotlit` rings every other child as a spotlight search marks it.
void drawDiscTree(QPainter& p, QPointF centre, qreal radius, std::span<const QColor, 6> childColors,
                  bool spotlit = false);

// The pictograms side by side, each clipped to its `cellWidth` × `cellHeight` cell, on a
// transparent strip.
QImage drawPictogramStrip(std::span<const Pictogram> pictograms, int cellWidth, int cellHeight);

} // namespace qm
