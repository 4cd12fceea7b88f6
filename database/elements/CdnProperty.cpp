#include "database/elements/CdnProperty.h"

CdnProperty::~CdnProperty() = default;
