/*
 * Allocates the nodes of the calibration graph with plain new and returns raw pointers to them.
 * The arguments go to the constructors unchanged, with no check and no registration here. Leaves
 * and vectors start from an editable flag, residuals from their four children, and observation and
 * covariance nodes from an accessor into a map. Children passed in become part of the new node, so
 * they have to exist before it.
 */
#include "calibration/graph/CdnENodeFactory.h"

// A new-expression releases the memory itself when a constructor throws, so
// the creators need no cleanup of their own.

namespace zp {
inline namespace calibration {

CdnNodeShot* CdnCreateShotNode(std::int32_t model, bool transposed, std::int32_t shotId) {
  return new CdnNodeShot(model, transposed, shotId);
}

CdnNodePanoramicShot* CdnCreatePanoramicShotNode(std::int32_t model, bool transposed, std::int32_t shotId) {
  return new CdnNodePanoramicShot(model, transposed, shotId);
}

CdnENode_s3* CdnCreateVector3Node(bool editable) { return new CdnENode_s3(editable); }

CdnENode_s2* CdnCreateVector2Node(bool editable) { return new CdnENode_s2(editable); }

CdnENodeLeafDouble* CdnCreateScalarLeaf(bool editable) { return new CdnENodeLeafDouble(editable); }

// This leaf counts as initialised at once, whereas the overload without a value holds zero and
// answers false from IsInit() until a value is set.
CdnENodeLeafDouble* CdnCreateScalarLeaf(double value, bool editable) { return new CdnENodeLeafDouble(value, editable); }

CdnENodeGeneral3Rotation* CdnCreateRotationNode(std::int32_t order, bool relative) {
  return new CdnENodeGeneral3Rotation(order, relative);
}

// The node copies the accessor but not the map behind its pointer, so the map must outlive the
// node's updates.
CdnEObservationNode* CdnCreateObservationNode(const CdnEExtMapMapAccessor<CdnVect2<double>, int>& accessor) {
  return new CdnEObservationNode(accessor);
}

CdnECovarianceNode* CdnCreateCovarianceNode(const CdnEExtMapMapAccessor<CdnECovariance*, int>& accessor) {
  return new CdnECovarianceNode(accessor);
}

CdnENodeResidualProj* CdnCreateProjResidual(CdnENode* shot, CdnENode* observation, CdnENode* point, CdnENode* weight) {
  return new CdnENodeResidualProj(shot, observation, point, weight);
}

CdnENodeResidualPanoramicProj* CdnCreatePanoramicProjResidual(CdnENode* shot, CdnENode* observation, CdnENode* point,
                                                              CdnENode* weight) {
  return new CdnENodeResidualPanoramicProj(shot, observation, point, weight);
}

CdnENodeResidualWeight3* CdnCreateResidualWeight3(CdnENode* child) { return new CdnENodeResidualWeight3(child); }

CdnENodeResidualWeight2* CdnCreateResidualWeight2(CdnENode* child) { return new CdnENodeResidualWeight2(child); }

}  // namespace calibration
}  // namespace zp
