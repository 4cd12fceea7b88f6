// Editing an existing half-edge mesh: welding and splitting texture
// coordinates, reversing face orientation (all faces, or the regions of the
// selected ones) and splitting a face set into connected parts.
//
// Face stamps serve as scratch marks: -44 marks a member of the set being
// processed, -51, -52, ... number connected parts, the mesh's stamp plus one
// marks a region to reverse; operations that mark faces reset them to the
// mesh's stamp when they end. Floods use a work list, not recursion.
#pragma once

#include "scenegraph/halfedge/CdnTopoMeshAPI.h"

#include <unordered_set>
#include <vector>

namespace zp {
inline namespace scenegraph {

class CdnTopoMeshEditor : public CdnTopoMeshAPI {
public:
  using CdnTopoMeshAPI::CdnTopoMeshAPI;
  ~CdnTopoMeshEditor() override = default;

  // Welds coinciding texture coordinates between neighbouring faces of the set.
  int MergeUVs(const std::vector<CdnFace*>& faces);
  // Welds coinciding texture coordinates at the vertices both faces share.
  void MergeFaceUVs(CdnFace* face, CdnFace* other);
  // Every corner at the half-edge's vertex that uses its record gets the new
  // one; the old record leaves the UV list and is freed once no corner uses it.
  void ReplaceUV(CdnHalfEdge* halfEdge, CdnUV* replacement);
  // Gives the corners of the faces records of their own.
  int SplitUVs(const std::vector<CdnFace*>& faces);
  // Rebuilds the mesh with every face reversed. 1 without a mesh, else 0.
  int FlipAllFaces();
  // Reverses in place every face connected to a selected face. 1 without a mesh, else 0.
  int FlipSelectedRegions();
  // The connected parts of the set, each in set order.
  bool GetConnectedFaceSets(const std::vector<CdnFace*>& faces, std::vector<std::vector<CdnFace*>>& sets);

  void FloodStamp(CdnFace* face, int value);
  void FloodReplaceStamp(CdnFace* face, int value, int from);
  void CollectRegion(CdnFace* start, const std::vector<CdnFace*>& set, std::vector<CdnFace*>& out, int label, int from);
  void ResetFaceStamps(const std::vector<CdnFace*>& faces);

private:
  // Records replaced during one job, and the faces whose corners changed.
  struct Retired {
    std::unordered_set<CdnUV*> records;
    std::vector<CdnFace*> faces;
  };
  void MergeFaceUVs(CdnFace* face, CdnFace* other, Retired& retired);
  void ReplaceUV(CdnHalfEdge* halfEdge, CdnUV* replacement, Retired& retired);
  // Frees the retired records no corner uses any more and takes them out of
  // the UV list (records still used elsewhere stay listed); refreshes the
  // corner copies of the faces touched.
  void ReleaseRetired(Retired& retired);
};

}  // namespace scenegraph
}  // namespace zp
