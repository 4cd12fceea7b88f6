#include "tools/core/CfcCameraTool.h"

CdnVect3<double> CfcCameraTool::s_pivot{0, 0, 0};
double CfcCameraTool::s_pivotDistance = 10.0;

CfcCameraTool::CfcCameraTool() = default;
CfcCameraTool::~CfcCameraTool() = default;
