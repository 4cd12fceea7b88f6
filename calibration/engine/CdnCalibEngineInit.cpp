// Placing shots from located points and the seed pair from common rays.
#include "calibration/engine/CdnCalibEngine.h"
#include "calibration/engine/CdnPointSetAlignment.h"
#include "calibration/solver/RelativeOrientation.h"
#include "geometry/projective/Resection.h"

#include <cmath>
#include <new>

namespace zp {
// Gives shots a starting pose from direct geometric estimates, without iterating on the whole
// scene. InitialiseShots and InitialiseShot lead to InitialiseShotPose, which pairs a shot's
// observations with initialised points and picks one of three resection methods by camera kind,
// known intrinsics and number of pairs. InitialiseSeedPair needs no located points: it places one
// shot at the origin and derives the other from rays to shared points. Estimates are checked for
// finite values before anything is written to the shot nodes, so a failed attempt leaves their
// parameters as they were.
inline namespace calibration {

namespace {

using V3 = CdnVect3<double>;

// Null results cover a null group, a group that is not a composite and a child that is not a
// double leaf, so callers test one pointer.
CdnENodeLeaf<double>* childLeaf(CdnENode* group, int index) {
  auto* composite = dynamic_cast<CdnENodeCompositeVector*>(group);
  return composite ? dynamic_cast<CdnENodeLeaf<double>*>(composite->GetChild(index)) : nullptr;
}

// A missing leaf counts as unlocked.
bool anyLeafLocked(CdnENode* group, int count) {
  for (int i = 0; i < count; ++i)
    if (CdnENodeLeaf<double>* leaf = childLeaf(group, i); leaf && leaf->IsLocked()) return true;
  return false;
}

bool isInit(const CdnENode* node) { return node && node->IsInit(); }

bool intrinsicsKnown(const CdnShotComponents& c) {
  return isInit(c.principalPoint) && isInit(c.aspect) && isInit(c.focal) && isInit(c.distortion);
}

bool allFinite(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// A zero vector comes back unchanged, since dividing by its length would give NaN.
V3 unit(const V3& v) {
  const double len = v.Length();
  return len > 0.0 ? v / len : v;
}

}  // namespace

// When several shots see the same point, the highest shot id wins, because the set is walked in
// ascending order: for shots 3 and 7 that both see point 12, the position from 7 is returned.
// Shots without observations are skipped.
std::map<int, CdnVect2<double>> CollectShotObservations(const std::set<int>& shotIds,
                                                        const CdnObservationStore& store) {
  std::map<int, CdnVect2<double>> out;
  for (int id : shotIds) {
    auto shot = store.Forward().find(id);
    if (shot == store.Forward().end()) continue;
    for (const auto& obs : shot->second)
      out[obs.first] = obs.second;
  }
  return out;
}

// Locks are not consulted here; callers that must respect them test first. Missing leaves are
// skipped.
void SetLeafValues(int count, CdnENode* group, const double* values) {
  for (int i = 0; i < count; ++i)
    if (CdnENodeLeaf<double>* leaf = childLeaf(group, i)) leaf->SetValue(values[i]);
}

// Parallel rays leave the turn about their common direction open, so at least one ray of raysA
// must differ in direction from the first. For unit rays the squared cross product is the squared
// sine of the angle, so 1e-20 means an angle of about 1e-10 radians. raysB may be longer than
// raysA, but not shorter.
bool RotationFromRayPairs(const std::vector<V3>& raysA, const std::vector<V3>& raysB, CdnMatrix33& rotation) {
  if (raysA.size() < 2 || raysB.size() < raysA.size()) return false;
  bool spread = false;
  for (std::size_t i = 1; i < raysA.size() && !spread; ++i)
    spread = [&] {
      const V3 x = raysA[0].Cross(raysA[i]);
      return x.Dot(x);
    }() > 1e-20;
  return spread && RotationFromDirectionPairs(raysA, raysB, rotation);
}

// Only the lowest id in shotIds is placed; the other ids are ignored. The three-point and POSIT
// routes fill in a centre or rotation that is not yet initialised, while the DLT route overwrites
// the centre and goes by locks for the rest.
CdnCalibResult CdnCalibEngine::InitialiseShotPose(const std::set<int>& shotIds, const std::set<int>& pointIds) {
  if (shotIds.empty()) return kCalibFailed;
  const int shotId = *shotIds.begin();
  CdnNodeShot* shot = GetShotNode(shotId);
  CdnShotComponents groups;
  if (!shot || !GetShotComponents(shot, groups) || !m_observations) return kCalibEstimateFailed;
  shot->Update();
  const bool panoramic = dynamic_cast<CdnNodePanoramicShot*>(shot) != nullptr;
  const CdnScanDevice_Itf* device = shot->GetDevice();

  // The three lists are filled together, so one index refers to the same point in each.
  std::vector<V3> rays, pixels, positions;
  try {
    const CdnCamParam record = shot->MakeCamParam();
    for (const auto& obs : CollectShotObservations({shotId}, *m_observations)) {
      if (!pointIds.count(obs.first)) continue;
      CdnENode_s3* point = GetPointNode(obs.first);
      if (!point || !point->IsInit()) continue;
      point->Update();
      const double pixel[2] = {obs.second.x, obs.second.y};
      rays.push_back(unit(record.Unproject(pixel)));
      pixels.push_back({pixel[0], pixel[1], 1.0});
      positions.push_back(*point->GetValue());
    }
  } catch (const std::bad_alloc&) {
    return kCalibEstimateFailed;
  }
  const int n = static_cast<int>(rays.size());
  const bool known = intrinsicsKnown(groups);

  auto setRotation = [&](const CdnMatrix33& worldToCamera) {
    groups.rotation->SetRotation(options.rotationTransposed ? worldToCamera.Transposed() : worldToCamera,
                                 options.rotationOrder, options.rotationFlag);
  };
  auto setCentre = [&](const V3& c) {
    const double v[3] = {c.x, c.y, c.z};
    SetLeafValues(3, groups.centre, v);
  };

  // Known intrinsics with exactly three points, or a panoramic shot with three to five, use the
  // three-point solution. Other known non-panoramic cases go to POSIT, and what remains goes to
  // DLT.
  if ((known && n == 3) || (panoramic && n >= 3 && n <= 5)) {
    // The candidate pose is relative to the current camera; composing with
    // it keeps the result right when that pose is not the identity.
    const CdnCamParam current = shot->MakeCamParam();
    const CdnMatrix33 er = current.rotation.Transposed();
    const V3 et = -(er * current.position);
    double r[9], w[9], poses[4][12];
    for (int i = 0; i < 3; ++i) {
      // Points are moved into the current camera's frame, where x = er * X + et.
      const V3 x = er * positions[i] + et;
      for (int j = 0; j < 3; ++j) {
        r[3 * i + j] = rays[i][j];
        w[3 * i + j] = x[j];
      }
    }
    const int candidates = ResectThreePoints(r, w, poses);
    if (candidates < 1) return kCalibEstimateFailed;
    // Further correspondences pick among the candidates; three cannot.
    int best = 0;
    double bestScore = 0.0;
    // Each extra point adds one minus the cosine between its predicted and observed rays: 0 for a
    // perfect match, 0.5 for 60 degrees. The lowest sum wins and a tie keeps the earlier
    // candidate. With exactly three points the loop does not run and candidate 0 is used.
    for (int s = 0; s < candidates && n > 3; ++s) {
      const double* q = poses[s];
      const CdnMatrix33 qr(q[0], q[1], q[2], q[4], q[5], q[6], q[8], q[9], q[10]);
      double score = 0.0;
      for (int i = 3; i < n; ++i)
        score += 1.0 - unit(qr * (er * positions[i] + et) + V3(q[3], q[7], q[11])).Dot(rays[i]);
      if (s == 0 || score < bestScore) best = s, bestScore = score;
    }
    if (!allFinite(poses[best], 12)) return kCalibEstimateFailed;
    const double* p = poses[best];
    const CdnMatrix33 rr(p[0], p[1], p[2], p[4], p[5], p[6], p[8], p[9], p[10]);
    const V3 rt(p[3], p[7], p[11]);
    // Applying the candidate after the current pose gives rr * (er * X + et) + rt. The total
    // rotation is therefore rr * er, the translation rr * et + rt, and the centre is minus the
    // transposed rotation times that translation.
    const CdnMatrix33 rotation = rr * er;
    const V3 c = -(rotation.Transposed() * (rr * et + rt));
    // A centre or rotation that is already initialised is kept, so the estimate fills only the
    // gap.
    if (!groups.centre->IsInit()) setCentre(c);
    if (!groups.rotation->IsInit()) setRotation(rotation);
    shot->Update();
    return kCalibDone;
  }

  if (!panoramic && known) {
    std::vector<V3> image;
    for (const V3& ray : rays) {
      // Rays are scaled to z = 1, so (0.6, 0, 0.8) becomes (0.75, 0, 1). The negated comparison
      // also rejects a NaN.
      if (!(std::fabs(ray.z) > 1e-12)) return kCalibEstimateFailed;
      image.push_back(ray / ray.z);
    }
    double pose[12], k[9], pose44[16];
    if (!ResectPOSIT(image, positions, pose) || !allFinite(pose, 12)) return kCalibEstimateFailed;
    DecomposeProjection(pose, k, pose44);
    const V3 c = CameraCentreFromProjection(pose);
    if (!allFinite(pose44, 16) || !std::isfinite(c.x + c.y + c.z)) return kCalibEstimateFailed;
    if (!groups.centre->IsInit()) setCentre(c);
    if (!groups.rotation->IsInit()) {
      const CdnMatrix33 r(pose44[0], pose44[1], pose44[2], pose44[4], pose44[5], pose44[6], pose44[8], pose44[9],
                          pose44[10]);
      // The node takes the world-to-camera rotation, transposed itself when
      // the engine stores rotations transposed.
      setRotation(r);
    }
    shot->Update();
    return kCalibDone;
  }

  double p[12], k[9], pose44[16];
  // Panoramic shots pass unit rays because they have no flat image to measure in; other shots pass
  // pixels, so the calibration part of the projection comes out in pixel units.
  if (!ResectDLT(panoramic ? rays : pixels, positions, p) || !allFinite(p, 12)) return kCalibEstimateFailed;
  DecomposeProjection(p, k, pose44);
  const V3 c = CameraCentreFromProjection(p);
  if (!allFinite(k, 9) || !allFinite(pose44, 16) || !std::isfinite(c.x + c.y + c.z)) return kCalibEstimateFailed;
  // Without a device the size is 1, which leaves the focal value in the units of k[0].
  const double w = device ? device->GetWidth() / device->GetScale().x : 1.0;
  const double h = device ? device->GetHeight() / device->GetScale().y : 1.0;
  // k[0], w and h are divisors below. The test stands before the first write so that a rejected
  // estimate changes no parameter.
  if (!panoramic && (!(k[0] != 0.0) || !(w > 0.0) || !(h > 0.0))) return kCalibEstimateFailed;
  setCentre(c);
  // One locked angle keeps the whole rotation, since the three angles of an estimate belong
  // together.
  if (!anyLeafLocked(groups.rotation, 3))
    setRotation(CdnMatrix33(pose44[0], pose44[1], pose44[2], pose44[4], pose44[5], pose44[6], pose44[8], pose44[9],
                            pose44[10]));
  if (!panoramic) {
    if (!anyLeafLocked(groups.principalPoint, 2)) {
      const double principal[2] = {device ? device->PixelToDeviceX(k[2]) : k[2],
                                   device ? device->PixelToDeviceY(k[5]) : k[5]};
      SetLeafValues(2, groups.principalPoint, principal);
    }
    // With w = 4000, h = 3000 and k[0] = k[4] = 3000, the aspect becomes 1 * 4000 / 3000 = 1.333
    // and the focal value 3000 / 4000 = 0.75.
    if (!groups.aspect->IsLocked()) groups.aspect->SetValue(k[4] / k[0] * (w / h));
    if (!groups.focal->IsLocked()) groups.focal->SetValue(k[0] / w);
  }
  shot->Update();
  return kCalibDone;
}

CdnCalibResult CdnCalibEngine::InitialiseShot(const std::set<int>& shotIds) {
  std::set<int> located;
  GetInitialisedPointIds(located);
  return InitialiseShotPose(shotIds, located);
}

// One failure does not stop the others; the last failing code is returned. Shots that are missing
// or already initialised are passed over, so an empty set gives kCalibDone.
CdnCalibResult CdnCalibEngine::InitialiseShots(const std::set<int>& shotIds) {
  CdnCalibResult result = kCalibDone;
  for (int id : shotIds) {
    CdnNodeShot* shot = GetShotNode(id);
    if (!shot || shot->IsInit()) continue;
    const CdnCalibResult answer = InitialiseShot({id});
    if (answer != kCalibDone) result = answer;
  }
  return result;
}

// Uses the lowest id of each set and overwrites both poses without looking at locks or earlier
// values. Intrinsics must be initialised for both shots, because pixels are turned into rays
// before any pose exists.
CdnCalibResult CdnCalibEngine::InitialiseSeedPair(const std::set<int>& shotsA, const std::set<int>& shotsB,
                                                  const std::set<int>& pointIds, bool rotationOnly,
                                                  std::uint8_t& ambiguous) {
  if (shotsA.empty() || shotsB.empty()) return kCalibFailed;
  const int idA = *shotsA.begin(), idB = *shotsB.begin();
  CdnNodeShot *a = GetShotNode(idA), *b = GetShotNode(idB);
  CdnShotComponents ga, gb;
  if (!a || !b || !GetShotComponents(a, ga) || !GetShotComponents(b, gb) || !intrinsicsKnown(ga) ||
      !intrinsicsKnown(gb))
    return kCalibNoIntrinsics;
  if (!m_observations) return kCalibEstimateFailed;
  const std::map<int, CdnVect2<double>> obsA = CollectShotObservations({idA}, *m_observations);
  const std::map<int, CdnVect2<double>> obsB = CollectShotObservations({idB}, *m_observations);
  a->Update();
  b->Update();
  const CdnCamParam recordA = a->MakeCamParam(), recordB = b->MakeCamParam();
  std::vector<V3> raysA, raysB;
  // Only points seen by both shots and listed in pointIds are kept, pushed in step so that
  // raysA[i] and raysB[i] belong to the same point.
  for (const auto& oa : obsA) {
    auto ob = obsB.find(oa.first);
    if (ob == obsB.end() || !pointIds.count(oa.first)) continue;
    const double pa[2] = {oa.second.x, oa.second.y}, pb[2] = {ob->second.x, ob->second.y};
    raysA.push_back(unit(recordA.Unproject(pa)));
    raysB.push_back(unit(recordB.Unproject(pb)));
  }

  CdnMatrix33 r;
  // For rotationOnly the translation stays zero, so both centres end up at the origin.
  V3 t(0, 0, 0);
  ambiguous = 0;
  if (rotationOnly) {
    if (!RotationFromRayPairs(raysA, raysB, r)) return kCalibEstimateFailed;
  } else {
    bool flag = false;
    const bool ok = RelativeOrientation(raysA, raysB, r, t, flag, true, nullptr);
    // Set before the failure check, so the caller receives the flag even when no orientation was
    // found.
    ambiguous = flag ? 1 : 0;
    if (!ok) return kCalibEstimateFailed;
  }
  double rm[9];
  r.ToArray(rm);
  if (!allFinite(rm, 9) || !std::isfinite(t.x + t.y + t.z)) return kCalibEstimateFailed;
  // The second camera sees x = r * X + t, and its centre is the X that gives zero. With r the
  // identity and t = (-1, 0, 0), the centre is (1, 0, 0).
  const V3 centreB = -(r.Transposed() * t);
  const CdnMatrix33 identity;
  // The identity equals its own transpose, so rotationTransposed matters only for the second shot.
  ga.rotation->SetRotation(identity, options.rotationOrder, options.rotationFlag);
  gb.rotation->SetRotation(options.rotationTransposed ? r.Transposed() : r, options.rotationOrder,
                           options.rotationFlag);
  const double zero[3] = {0, 0, 0}, cb[3] = {centreB.x, centreB.y, centreB.z};
  SetLeafValues(3, ga.centre, zero);
  SetLeafValues(3, gb.centre, cb);
  a->Update();
  b->Update();
  return kCalibDone;
}

}  // namespace calibration
}  // namespace zp
