// Usage tracking of the cloud operations' bookkeeping. Both calls are empty in
// this client: the values are dropped and the tracking URL is never requested.
#pragma once

#include "framework/CdnString.h"

// Names one value of the next tracking request.
inline void SetUsageTrackingValue(CdnString /*name*/, CdnString /*value*/) {}

// Sends the values named so far to the tracking URL.
inline void SendUsageTracking(CdnString /*url*/) {}
