// libFuzzer entry point of the motion readers: the input is written to a
// memory file reached by a path (the readers open files by name) and read the
// way an import reads it. MOTION_FUZZ_BVH, MOTION_FUZZ_HTR, MOTION_FUZZ_TRC, MOTION_FUZZ_AOA, MOTION_FUZZ_ASF or
// MOTION_FUZZ_C3D picks the reader.
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/fuzz/KitFuzzInputFile.h"
#include "interchange/formats/fuzz/KitFuzzManager.h"
#include "interchange/formats/motion/KAmcFile.h"
#include "interchange/formats/motion/KAsfFile.h"
#include "interchange/formats/motion/KBvhFile.h"
#include "interchange/formats/motion/KC3dMarkerFile.h"
#include "interchange/formats/motion/KHtrFile.h"
#include "interchange/formats/motion/KAoaMarkerFile.h"
#include "interchange/formats/motion/KTrcMarkerFile.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The process's manager and, per format, its option tree made once.
[[maybe_unused]] KitFuzzManager& MotionKit() {
  static KitFuzzManager kit;
  return kit;
}

[[maybe_unused]] KFbxIOSettings* MotionSettings(int format) {
  KFbxIOSettings* settings = KFbxIOSettings::Create(MotionKit().Get(), "settings");
  KFbxGetExtraFormatRecords()[format].fillReader(settings);
  return settings;
}

[[maybe_unused]] void MotionFuzzBvh(const char* path) {
  static KFbxIOSettings* const settings = MotionSettings(eKFbxExtraBvh);
  KFbxScene* scene = MotionKit().Scene();
  {
    KBvhFile bvh;
    bvh.SetSettings(settings);
    if (bvh.Open(path, "r") && bvh.ReadOptions() && bvh.ReadHierarchy() &&
        bvh.CreateSkeleton(scene, scene->GetRootNode(), "take"))
      bvh.ReadMotion();
  }
  MotionKit().Reset();
}

[[maybe_unused]] void MotionFuzzHtr(const char* path) {
  static KFbxIOSettings* const settings = MotionSettings(eKFbxExtraHtr);
  KFbxScene* scene = MotionKit().Scene();
  {
    KHtrFile htr;
    htr.SetSettings(settings);
    if (htr.Open(path, "r") && htr.ReadOptions() && htr.ReadHierarchy() &&
        htr.CreateSkeleton(scene, scene->GetRootNode(), "take") && htr.ReadMotion(scene->GetRootNode()))
      htr.CreateRestPose(scene, "reference");
  }
  MotionKit().Reset();
}

// The marker readers (TRC, MCD/AOA) as the marker import drives them.
template <typename MarkerFile> void MotionFuzzMarkers(const char* path) {
  MarkerFile trc;
  if (!trc.Open(path, "r")) return;
  int markers = 0, frames = 0;
  KTime start, time;
  double rate = 0.0, scale = 0.0;
  if (!trc.ReadHeader(markers, start, frames, rate, scale)) return;
  std::vector<KString> names(static_cast<size_t>(markers));
  if (!trc.ReadMarkerNames(names.data(), true)) return;
  for (int f = 0; f < frames; ++f) {
    KFbxVector4Array frame;
    int number = 0;
    if (!trc.ReadFrame(frame, markers, time, number, KTime(), true)) break;
  }
}

// The input read as an ASF skeleton, then as AMC motion of a fixed skeleton.
[[maybe_unused]] void MotionFuzzAsfAmc(const char* path) {
  static const char kSkeleton[] =
      ":version 1.10\n:name fuzz\n:units\n  length 0.45\n  angle rad\n:root\n  order TX TY TZ RX RY RZ\n"
      "  axis XYZ\n:bonedata\n  begin\n    name a\n    direction 0 1 0\n    length 1\n    axis 0 0 30 XYZ\n"
      "    dof rz ry rx\n  end\n  begin\n    name b\n    direction 1 0 0\n    length 1\n    axis 0 0 0 XYZ\n"
      "    dof rx\n  end\n:hierarchy\n  begin\n    a b\n  end\n";
  {
    KAsfSkeleton parsed;
    KAsfFile asf;
    if (asf.Open(path, "r")) asf.Read(&parsed, true, true, false);
  }
  static KitFuzzInputFile skeletonFile("motion-fuzz-skeleton");
  const char* skeletonPath = skeletonFile.Fill(reinterpret_cast<const uint8_t*>(kSkeleton), sizeof kSkeleton - 1);
  KAsfSkeleton skeleton;
  {
    KAsfFile asf;
    if (!asf.Open(skeletonPath, "r") || !asf.Read(&skeleton, false, true, true)) std::abort();
  }
  static KFbxIOSettings* const settings = MotionSettings(eKFbxExtraAmc);
  KFbxScene* scene = MotionKit().Scene();
  {
    KAmcFile amc;
    amc.SetSettings(settings);
    if (amc.Open(path, "r") && amc.Scan()) amc.Read(scene, &skeleton, false, false);
  }
  MotionKit().Reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static KitFuzzInputFile file("motion-fuzz-input");
  const char* path = file.Fill(data, size);
#if defined(MOTION_FUZZ_BVH)
  MotionFuzzBvh(path);
#elif defined(MOTION_FUZZ_HTR)
  MotionFuzzHtr(path);
#elif defined(MOTION_FUZZ_TRC)
  MotionFuzzMarkers<KTrcMarkerFile>(path);
#elif defined(MOTION_FUZZ_ASF)
  MotionFuzzAsfAmc(path);
#elif defined(MOTION_FUZZ_AOA)
  MotionFuzzMarkers<KAoaMarkerFile>(path);
#elif defined(MOTION_FUZZ_C3D)
  {
    // The time-code walk first, as the C3D front end's options pass does.
    KC3dMarkerFile c3d;
    if (c3d.Open(path, "rb")) c3d.ApplyTimecode();
  }
  MotionFuzzMarkers<KC3dMarkerFile>(path);
#endif
  return 0;
}
