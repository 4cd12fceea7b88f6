/*
 * Converts between colour numbers and red, green, blue triples, one function for each direction,
 * with no shared state. For hue numbers both work the same way: the tens pick one of 24 hues, the
 * last digit picks the brightness in steps of two, and an odd digit means a paler shade. Their
 * tables must therefore stay in step: orange (1, 0.5, 0) becomes 30, and 30 reads back as (1, 0.5,
 * 0).
 */
#include "interchange/formats/dxf/KFbxDxfColours.h"

#include <algorithm>

void KFbxDxfColourFromIndex(int index, double rgb[3]) {
  static const double kFixed[9][3] = {{1, 0, 0},
                                      {1, 1, 0},
                                      {0, 1, 0},
                                      {0, 1, 1},
                                      {0, 0, 1},
                                      {1, 0, 1},
                                      {1, 1, 1},
                                      {0.502, 0.502, 0.502},
                                      {0.753, 0.753, 0.753}};
  if (index >= 1 && index <= 9) {
    std::copy(kFixed[index - 1], kFixed[index - 1] + 3, rgb);
    return;
  }
  // The greys rise evenly from 0.33 at 250 to 1.0 at 255.
  if (index >= 250 && index <= 255) {
    const double grey = (index % 10) * 0.134 + 0.33;
    rgb[0] = rgb[1] = rgb[2] = grey;
    return;
  }
  if (index < 10 || index > 249) return;
  // One ramp serves the three channels, read 8 hues apart. Each third of the range has its own h
  // of 0 to 7, so h + 16 ends at entry 23. Number 30 gives h = 2 and the levels 4, 2, 0.
  static const int kLevels[24] = {4, 4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
  static const double kBrightness[5] = {1, 0.65, 0.5, 0.3, 0.15};
  int levels[3];
  if (index <= 89) {
    const int h = (index - 10) / 10;
    levels[0] = kLevels[h], levels[1] = kLevels[h + 16], levels[2] = kLevels[h + 8];
  } else if (index <= 169) {
    const int h = (index - 90) / 10;
    levels[0] = kLevels[h + 8], levels[1] = kLevels[h], levels[2] = kLevels[h + 16];
  } else {
    const int h = (index - 170) / 10;
    levels[0] = kLevels[h + 16], levels[1] = kLevels[h + 8], levels[2] = kLevels[h];
  }
  const double brightness = kBrightness[(index % 10) / 2];
  for (int c = 0; c < 3; ++c) {
    double value = levels[c] * 0.25;
    // Odd numbers move each channel halfway to full before dimming: 11 turns (1, 0, 0) into (1,
    // 0.5, 0.5).
    if (index % 2 == 1) value += (4 - levels[c]) * 0.125;
    rgb[c] = value * brightness;
  }
}

int KFbxDxfColorToIndex(const double rgb[3]) {
  const double r = rgb[0], g = rgb[1], b = rgb[2];
  struct Exact {
    double r, g, b;
    int index;
  };
  static const Exact kExact[] = {{1, 0, 0, 1},
                                 {1, 1, 0, 2},
                                 {0, 1, 0, 3},
                                 {0, 1, 1, 4},
                                 {0, 0, 1, 5},
                                 {1, 0, 1, 6},
                                 {1, 1, 1, 7},
                                 {0.502, 0.502, 0.502, 8},
                                 {0.753, 0.753, 0.753, 9},
                                 {0, 0, 0, 250}};
  // Black has to be caught here: with a largest component of 0 the ratio t below is 0, which would
  // not count as grey.
  for (const Exact& exact : kExact)
    if (r == exact.r && g == exact.g && b == exact.b) return exact.index;
  // Which component is largest (0 red, 1 green, 2 blue) and which is middle.
  int largest = 0;
  for (int c = 1; c < 3; ++c)
    if (rgb[c] > rgb[largest]) largest = c;
  int smallest = largest == 0 ? 1 : 0;
  for (int c = 0; c < 3; ++c)
    if (c != largest && rgb[c] < rgb[smallest]) smallest = c;
  // The indices 0, 1 and 2 add up to 3, so the one left over is the middle.
  const int middle = 3 - largest - smallest;
  const double max = rgb[largest], mid = rgb[middle], min = rgb[smallest];
  const double t = max > 0 ? min / max : 0.0;
  if (t > 0.8) {
    const double a = (r + g + b) / 3.0;
    if (a < 0.4) return 250;
    if (a < 0.53) return 251;
    if (a < 0.66) return 252;
    if (a < 0.8) return 253;
    if (a < 0.93) return 254;
    return 255;
  }
  const double u = max > 0 ? mid / max : 0.0;
  const double v = 1.0 - t;
  // Columns: red max green mid, red max blue mid, green max red mid,
  // green max blue mid, blue max green mid, blue max red mid.
  static const int kBands[5][6] = {{50, 210, 50, 130, 130, 210},
                                   {40, 220, 60, 120, 140, 200},
                                   {30, 230, 70, 110, 150, 190},
                                   {20, 240, 80, 100, 160, 180},
                                   {10, 10, 90, 90, 170, 170}};
  int column = 0;
  if (largest == 0) column = middle == 1 ? 0 : 1;
  if (largest == 1) column = middle == 0 ? 2 : 3;
  if (largest == 2) column = middle == 1 ? 4 : 5;
  // Measures u between t and 1 in eighths, so that paleness does not shift the hue. For (1, 0.5,
  // 0), t = 0 and u = 0.5 lies above 3/8, so band 2 of column 0 gives 30.
  int band = 4;
  if (u > t + 7 * v / 8)
    band = 0;
  else if (u > t + 5 * v / 8)
    band = 1;
  else if (u > t + 3 * v / 8)
    band = 2;
  else if (u > t + v / 8)
    band = 3;
  int h = kBands[band][column];
  if (!(max > 0.85)) {
    if (max > 0.6)
      h += 2;
    else if (max > 0.4)
      h += 4;
    else if (max > 0.2)
      h += 6;
    else
      h += 8;
  }
  return t > 0.2 ? h + 1 : h;
}
