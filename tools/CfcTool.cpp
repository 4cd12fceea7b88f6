#include "tools/CfcTool.h"

#include "editor/CfcViewSplitter.h"
#include "tools/CfcToolController.h"

CfcTool::CfcTool() = default;
CfcTool::~CfcTool() = default;

void CfcTool::Reset() {}
void CfcTool::OnUpdateTool() {}
void CfcTool::OnUpdateToolValue(int) {}

void CfcTool::ResetAndRefresh() {
  Reset();
  RefreshViews();
}

CfcToolController* CfcTool::GetController() const { return dynamic_cast<CfcToolController*>(GetOwner()); }
