#include "framework/qt/CdnCheckFileHandler.h"
