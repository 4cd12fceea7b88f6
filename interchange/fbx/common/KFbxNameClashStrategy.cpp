/*
 * Makes object names unique by adding numbered suffixes, and takes those suffixes off again.
 * EncodeScene walks the scene twice through VisitClashObjects: the first pass gathers the present
 * names in mReserved, the second sends the objects through EncodeName, which records its results
 * in mNames. DecodeScene walks once and needs neither collection, because DecodeName works from
 * the text of the name alone. mNames outlives a scene, so names handed out for one scene count as
 * taken in the next until Clear is called.
 */
#include "interchange/fbx/common/KFbxNameClashStrategy.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/scene/document/KFbxScene.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

const char kClashMark[] = "_ncl1_";
const char kCaseMark[] = "_ncl2_";

// Numbers the names that equal "SCENE" in any case. Process-wide by design:
// two strategies (two files written or read in one process) never give two
// objects the same number.
std::atomic<int> gSceneNameCounter{1};

// The order decides who keeps a contested name: the object visited first keeps it, later ones get
// a number.
const char* const kClashClasses[] = {
    "KFbxNode",    "KFbxNodeAttribute", "KFbxPose",     "KFbxGlobalSettings", "KFbxSurfaceMaterial",
    "KFbxTexture", "KFbxVideo",         "KFbxDeformer", "KFbxSubDeformer",    "KFbxConstraint"};

bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Calls visit(object) for every source object of the scene of each class, in class order.
template <typename Visit> bool VisitClashObjects(KFbxScene* scene, bool skipShapes, Visit&& visit) {
  if (!scene) return false;
  bool changed = false;
  const KFbxClassHandle shape = KFbxKitManager::FindClass("KFbxShape");
  for (const char* name : kClashClasses) {
    const KFbxClassHandle handle = KFbxKitManager::FindClass(name);
    if (!handle.IsValid()) continue;
    const int count = scene->GetSrcObjectCount(&handle);
    for (int i = 0; i < count; ++i) {
      KFbxObject* object = scene->GetSrcObject(&handle, i);
      if (!object) continue;
      if (skipShapes && shape.IsValid() && object->Is(shape)) continue;
      // The visit stands left of the || so that it still runs once changed is true; swapped, the
      // walk would stop renaming after the first change.
      changed = visit(object) || changed;
    }
  }
  return changed;
}

}  // namespace

void KFbxNameStrategy::AppendClashSuffix(KString& text, int number) {
  text += kClashMark;
  text += KString(number);
}

// "Arm_ncl1_12_ncl2_ul1" gives the number "12" and becomes "Arm_ncl2_ul1". A mark without a number
// leaves the text alone, and the bracket form is not tried then.
bool KFbxNameStrategy::StripClashSuffix(KString& text) {
  std::string name = text.Text();
  const size_t mark = name.rfind(kClashMark);
  if (mark != std::string::npos) {
    const std::string rest = name.substr(mark + std::strlen(kClashMark));
    const size_t caseMark = rest.find(kCaseMark);
    const std::string number = rest.substr(0, caseMark);
    if (AllDigits(number)) {
      text = (name.substr(0, mark) + (caseMark == std::string::npos ? "" : rest.substr(caseMark))).c_str();
      return true;
    }
    return false;
  }
  // In "Arm(2)" the bracket is at 3 and the size is 6, so one character, "2", is tested and "Arm"
  // remains.
  if (name.size() >= 3 && name.back() == ')') {
    const size_t open = name.rfind('(');
    if (open != std::string::npos && AllDigits(name.substr(open + 1, name.size() - open - 2))) {
      text = name.substr(0, open).c_str();
      return true;
    }
  }
  return false;
}

bool KFbxNameStrategy::RestoreCase(KString& text) {
  std::string name = text.Text();
  const size_t mark = name.rfind(kCaseMark);
  if (mark == std::string::npos) return false;
  const std::string part = name.substr(mark + std::strlen(kCaseMark));
  const bool toLower = part.rfind("ul", 0) == 0;
  const bool toUpper = part.rfind("lu", 0) == 0;
  if ((!toLower && !toUpper) || !AllDigits(part.substr(2))) return false;
  const unsigned long long mask = std::strtoull(part.c_str() + 2, nullptr, 10);
  name.erase(mark);
  // Bit i belongs to byte i, so "Arm_ncl2_ul1" gives "arm"; bytes from 64 on keep their case, as
  // the mask has no bits for them.
  for (size_t i = 0; i < name.size() && i < 64; ++i)
    if (mask >> i & 1)
      name[i] = char(toLower ? std::tolower((unsigned char)name[i]) : std::toupper((unsigned char)name[i]));
  text = name.c_str();
  return true;
}

bool KFbxNameClashStrategy::EncodeName(KFbxNameParts& name, bool skipSceneCheck) {
  bool changed = false;
  KString current = name.GetCurrentName();
  if (!skipSceneCheck) {
    if (current.ToUpper() == "SCENE") {
      AppendClashSuffix(current, gSceneNameCounter.fetch_add(1));
      changed = true;
    }
  }
  // The key is the whole name with its namespace, so "a:Arm" and "b:Arm" do not clash.
  const auto found = mNames.find(current.Text());
  if (found != mNames.end()) {
    // A number whose name was handed out already (an object named so of its
    // own) is passed over.
    const KString base = found->first.c_str();
    // The count is the last number tried. With "Arm" handed out and another object holding
    // "Arm_ncl1_1", the next "Arm" becomes "Arm_ncl1_2".
    do {
      current = base;
      AppendClashSuffix(current, ++found->second);
    } while (mNames.count(current.Text()) > 0 || mReserved.count(current.Text()) > 0);
    changed = true;
  }
  // "a:b:Arm" sets the namespace "a:b", while the current name keeps the full text.
  const int separator = current.FindLastChar(mSeparator);
  if (separator >= 0) name.SetNameSpace(current.Left(separator).Text());
  name.SetCurrentName(current.Text());
  mNames.emplace(current.Text(), 0);
  return changed;
}

bool KFbxNameClashStrategy::DecodeName(KFbxNameParts& name) {
  KString copy = name.GetCurrentName();
  // The number goes first: in "Arm_ncl2_ul1_ncl1_1" RestoreCase would find "1_ncl1_1" where it
  // needs digits, and refuse.
  const bool stripped = StripClashSuffix(copy);
  const bool cased = RestoreCase(copy);
  if (!stripped && !cased) return false;
  name.SetCurrentName(copy.Text());
  return true;
}

bool KFbxNameClashStrategy::EncodeScene(KFbxScene* scene) {
  // This pass has to end before the first renaming, or a number could take the name of an object
  // not yet visited.
  VisitClashObjects(scene, true, [this](KFbxObject* object) {
    mReserved.insert(object->GetName());
    return false;
  });
  const bool changed = VisitClashObjects(scene, true, [this](KFbxObject* object) {
    KFbxNameParts record(object->GetName());
    const bool changed = EncodeName(record, false);
    object->SetNameSpace(record.GetNameSpace());
    object->SetName(record.GetCurrentName());
    return changed;
  });
  mReserved.clear();
  return changed;
}

bool KFbxNameClashStrategy::DecodeScene(KFbxScene* scene) {
  return VisitClashObjects(scene, false, [this](KFbxObject* object) {
    KFbxNameParts record(object->GetName());
    const bool changed = DecodeName(record);
    object->SetNameSpace(record.GetNameSpace());
    object->SetName(record.GetCurrentName());
    return changed;
  });
}
