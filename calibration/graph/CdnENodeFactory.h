// One creation function per node kind of the calibration graph. Each
// answers a new node with no father; the caller hands it to a father (or
// gives it a self-reference) before anything else can release it.
#pragma once

#include "calibration/graph/CdnENodeLeaf.h"
#include "calibration/graph/CdnENodeResidual.h"
#include "calibration/graph/CdnENodeResidualWeight.h"
#include "calibration/graph/CdnENodeRotation.h"
#include "calibration/graph/CdnNodeShot.h"

#include <cstdint>

namespace zp {
inline namespace calibration {

CdnNodeShot* CdnCreateShotNode(std::int32_t model, bool transposed, std::int32_t shotId);
CdnNodePanoramicShot* CdnCreatePanoramicShotNode(std::int32_t model, bool transposed, std::int32_t shotId);
CdnENode_s3* CdnCreateVector3Node(bool editable);
CdnENode_s2* CdnCreateVector2Node(bool editable);
CdnENodeLeafDouble* CdnCreateScalarLeaf(bool editable);
// With an initial value (the camera node's own defaults).
CdnENodeLeafDouble* CdnCreateScalarLeaf(double value, bool editable);
CdnENodeGeneral3Rotation* CdnCreateRotationNode(std::int32_t order, bool relative);
CdnEObservationNode* CdnCreateObservationNode(const CdnEExtMapMapAccessor<CdnVect2<double>, int>& accessor);
CdnECovarianceNode* CdnCreateCovarianceNode(const CdnEExtMapMapAccessor<CdnECovariance*, int>& accessor);
CdnENodeResidualProj* CdnCreateProjResidual(CdnENode* shot, CdnENode* observation, CdnENode* point, CdnENode* weight);
CdnENodeResidualPanoramicProj* CdnCreatePanoramicProjResidual(CdnENode* shot, CdnENode* observation, CdnENode* point,
                                                              CdnENode* weight);
CdnENodeResidualWeight3* CdnCreateResidualWeight3(CdnENode* child);
CdnENodeResidualWeight2* CdnCreateResidualWeight2(CdnENode* child);

}  // namespace calibration
}  // namespace zp
