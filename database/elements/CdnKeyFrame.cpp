#include "database/elements/CdnKeyFrame.h"

CdnKeyFrame::~CdnKeyFrame() = default;
