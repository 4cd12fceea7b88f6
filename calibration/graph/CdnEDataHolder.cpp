/*
 * Implements the value side of graph nodes: weight matrix construction, the rotation's conversion
 * to and from three array parameters, and the flag and label mix-ins. Rotations are held as
 * matrices and become rotation vectors only in the array.
 */
#include "calibration/graph/CdnEDataHolder.h"

#include "geometry/camera/RotationVector.h"

namespace zp {
inline namespace calibration {

// Storage keeps a stride of 3 whatever the size, while the input is packed: for n = 2, values[2]
// is element (1,0) and lands in m_values[3].
CdnECovariance::CdnECovariance(int n, const double* values) : m_size(n < 0 ? 0 : n > 3 ? 3 : n) {
  for (int i = 0; i < m_size; ++i)
    for (int j = 0; j < m_size; ++j)
      m_values[3 * i + j] = values ? values[m_size * i + j] : (i == j ? 1.0 : 0.0);
}

void CdnEValueTraits<CdnEMatrixRot3>::Write(const CdnEMatrixRot3& v, double* a) {
  double r[9];
  v.ToArray(r);
  MatrixToRotationVector(a, r);
}

// Returning true makes the holder's ReadFromArray go on to call SetValue.
bool CdnEValueTraits<CdnEMatrixRot3>::Read(CdnEMatrixRot3& v, const double* a) {
  double r[9];
  RotationVectorToMatrix(r, a);
  v = CdnEMatrixRot3::FromArray(r);
  return true;
}

void CdnEValueTraits<CdnEMatrixRot3>::Print(std::wostream& out, const CdnEMatrixRot3& v) {
  for (int i = 0; i < 3; ++i) {
    if (i > 0) out << L"\n";
    out << v(i, 0) << L" " << v(i, 1) << L" " << v(i, 2);
  }
}

void CdnEEditable::PrintSelf(std::wostream& out, int indent) const {
  CdnPrintBlanks(out, indent);
  out << L"Editable: " << (IsEditable() ? 1 : 0) << L"; Locked: " << (IsLocked() ? 1 : 0);
  CdnEndLine(out);
}

// EditableFlags gives a reference to the flag word, so the assignment takes effect there and the
// other bits survive.
void CdnEEditable::SetLocked(bool locked) {
  std::uint32_t& flags = EditableFlags();
  flags = locked ? (flags | CdnENode::kLocked) : (flags & ~CdnENode::kLocked);
}

void CdnEEditable::SetEditable(bool editable) {
  std::uint32_t& flags = EditableFlags();
  flags = editable ? (flags | CdnENode::kEditable) : (flags & ~CdnENode::kEditable);
}

void CdnELabeled::PrintSelf(std::wostream& out, int indent) const {
  CdnPrintBlanks(out, indent);
  out << L"Label: " << m_label;
  CdnEndLine(out);
}

}  // namespace calibration
}  // namespace zp
