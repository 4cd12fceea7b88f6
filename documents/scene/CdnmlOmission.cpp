// Elements that leave themselves out of the written document when they carry
// nothing but defaults. Generic attributes and unknown children always keep an
// element, so that reading and writing again loses nothing.
#include "documents/scene/generated/CdnmlElements.h"

namespace zp {
inline namespace documents {

bool CdnmlTransform::IsOmitted() const { return m_type == 0 && !HasGenericAttributes() && AllChildrenOmitted(); }

bool CdnmlSharpEdge::IsOmitted() const {
  return m_vertexIndex.empty() && !HasGenericAttributes() && GetChildCount() == 0;
}

bool CdnmlCameraResponse::IsOmitted() const { return !HasGenericAttributes() && AllChildrenOmitted(); }

bool CdnmlCameraDistortion::IsOmitted() const { return !HasGenericAttributes() && AllChildrenOmitted(); }

bool CdnmlHorizon::IsOmitted() const { return m_ef && !HasGenericAttributes() && AllChildrenOmitted(); }

const CdnmlTransform* CdnmlSceneObject::GetTransform(std::size_t index) const {
  if (index < m_transformList.size()) return m_transformList[index];
  static const CdnmlTransform kEmpty;
  return &kEmpty;
}

}  // namespace documents
}  // namespace zp
