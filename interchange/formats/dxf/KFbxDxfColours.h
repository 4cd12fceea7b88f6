#pragma once
// The DXF colour numbers (the drawing's 256-entry colour table) and the kit's
// red, green, blue in 0..1: the reader's table (KFbxDxfColourFromIndex) and
// the writer's nearest-band choice (KFbxDxfColorToIndex).

// Numbers 1-9, the computed hues 10-249 and the greys 250-255; rgb is left as
// it is for any other number.
void KFbxDxfColourFromIndex(int index, double rgb[3]);
// The exact colours 1-9 and 250, the grey scale 250-255 for nearly grey
// colours (min / max > 0.8), else the hue band of the largest and middle
// component with the brightness and saturation offsets.
int KFbxDxfColorToIndex(const double rgb[3]);
