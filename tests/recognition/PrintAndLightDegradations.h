#pragma once

// What the light of a scanner and the scale of a printout do to a whole
// page, beyond what the sheet generator draws: the shadow of a lid left
// open along one edge, a lamp that lights one side of the page less, a
// sheet printed smaller or larger as a whole ("fit to page", A4 fitted to
// Letter), a sheet fed turned by a quarter, and solid corner blocks of
// other shapes. Each helper says what it draws.

#include "SheetGenerator.h"

namespace vendrel::testing {

enum class PageEdge
{
    Left,
    Right,
    Top,
    Bottom
};

// The shadow of a scanner lid left open along `edge`: the light falls to
// `darkest` (of 255) at the edge and to `bandInner` at `bandMm` from it,
// then rises back to full over `fadeMm`. Paper and ink alike get that
// share of the light.
void addEdgeShadow(GreyImage& page, PageEdge edge, int darkest, int bandInner, double bandMm, double fadeMm);

// A lamp that lights the page unevenly: the light runs evenly from
// `leftLight` (of 255) at the left edge to `rightLight` at the right (or
// from the top to the bottom with `downwards`).
void addUnevenLight(GreyImage& page, int leftLight, int rightLight, bool downwards = false);

// An A4 page as a viewer prints it "fit to page" on Letter paper: the whole
// page scaled to fit (by 279.4 / 297) and centred on the Letter sheet, at
// the page's resolution, on paper of `paper` grey.
GreyImage fittedToLetter(const GreyImage& a4, int paper = 255);

// The page fed turned by a quarter, clockwise.
GreyImage turnedQuarter(const GreyImage& page);

// A solid block printed in place of the left-top square mark: its outer
// corner is the mark's outer corner, `thickness` dots thick. An L has arms
// `length` dots long to the right and down; a bar runs `length` dots to
// the right and is `thickness` high.
enum class CornerBlock
{
    L,
    Bar
};
void replaceLeftTopMark(SheetDrawing& drawing, CornerBlock shape, double length, double thickness);

// A thick L printed in place of the left-top mark, as some programs print
// their sheets: a `size` x `size` dots square with a `notch` x `notch`
// square cut from its lower right, its outer corner the mark's; solid, or a
// halftone screen of `coverage`.
void replaceLeftTopMarkWithNotchedL(SheetDrawing& drawing, double size, double notch, double coverage = 1.0);

} // namespace vendrel::testing
