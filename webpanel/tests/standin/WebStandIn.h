#pragma once
// The web stand-in moved to webpanel/standin/ (the service stand-in program's
// code); this path stays for the tests that still include it.
#include "webpanel/standin/WebStandIn.h"
