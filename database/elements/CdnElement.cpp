#include "database/elements/CdnElement.h"

CdnElement::~CdnElement() = default;
CdnElementNamed::~CdnElementNamed() = default;
