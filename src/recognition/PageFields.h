#pragma once

namespace vendrel {

struct PageGeometry;
struct ReadingSettings;

// The geometry of the page being read, in pixels of the working image (the
// image rescaled to the working resolution).
struct PageFields
{
    double scale = 1;             // working resolution / 100
    double bubbleWidthFactor = 0; // of the page geometry
    double bubbleHeightFactor = 0;
    double hStep = 0, vStep = 0;            // grid spacing, 100-dpi pixels
    double sheetWidth = 0, sheetHeight = 0; // expected mark spans, 100-dpi pixels
    double bubbleWidth = 0;                 // bubble width in image pixels
    double bubbleHeight = 0;
    int marginTop = 50, marginBottom = 50, marginLeft = 10,
        marginRight = 10;                // right/bottom from the far edges
    int indexWidth = 7, indexHeight = 7; // index mark size in image pixels
    int digitStart = 1;
};

// Prepares one page for reading: the page geometry turned into image pixels
// at the settings' working resolution.
PageFields pageFieldsFor(const ReadingSettings& settings, const PageGeometry& page);

} // namespace vendrel
