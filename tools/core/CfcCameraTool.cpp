#include "tools/core/CfcCameraTool.h"

#include "tools/core/CfcViewTransition.h"

CdnVect3<double> CfcCameraTool::s_pivot{0, 0, 0};
double CfcCameraTool::s_pivotDistance = 10.0;
bool CfcCameraTool::s_lockAtNearestCamera = false;
bool CfcCameraTool::s_invertZoomWheel = true;

// Every camera tool starts with no flight in progress.
CfcCameraTool::CfcCameraTool() { CfcViewTransition::Get().Stop(); }
CfcCameraTool::~CfcCameraTool() = default;
