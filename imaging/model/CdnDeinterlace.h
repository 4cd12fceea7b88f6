// Rebuilds one field of an interlaced frame from the other, in place.
#pragma once

#include "imaging/model/CdnImage.h"

namespace zp {
inline namespace imaging {

// keepEvenRows true keeps rows 0, 2, 4... (from the top) and rebuilds the odd
// rows as the truncated mean of their neighbours (edge rows are copies);
// false keeps the odd rows. Rasters of kinds 1, 2, 4, 8, 16, 32 and 64 with
// 6 rows or more; anything else is left as it is.
void Deinterlace(CdnImage* image, bool keepEvenRows);

}  // namespace imaging
}  // namespace zp
