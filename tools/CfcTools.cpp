#include "tools/CfcTools.h"

#include "tools/CfcToolController.h"
