// Test helpers over half-edge meshes: a checker of the record invariants,
// small builders and an OBJ writer.
#pragma once

#include "scenegraph/halfedge/CdnTopoMesh.h"

#include <string>
#include <vector>

// Every violated invariant, one line each; empty when the mesh is whole.
// Checks: twins and their edges, face cycles, the half-edge list of every
// vertex, the lists' membership and uniqueness, corner copies, and that a UV
// record is listed by the mesh and shared only by corners of one vertex.
std::string CheckTopoInvariants(const zp::CdnTopoMesh& mesh);

// Live pool records of all four kinds together.
std::size_t LiveTopoRecords();

// Writes the mesh as OBJ (one "v" per vertex, one "f" per face in cycle order).
bool WriteTopoObj(const zp::CdnTopoMesh& mesh, const std::string& path);

// Positions of a face's corners in cycle order from its first half-edge.
std::vector<zp::CdnTopoVect> CornerPositions(const zp::CdnFace* face);
