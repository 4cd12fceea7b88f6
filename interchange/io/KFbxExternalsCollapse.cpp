#include "interchange/io/KFbxExternalsCollapse.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/documents/KFbxImplementation.h"
#include "interchange/base/objects/KFbxKitManager.h"

#include <set>

namespace {

// The object's document, that document's document, and so on, holds d.
bool InDocumentChain(const KFbxObject* object, const KFbxDocument* d) {
  // Starts at the object's document, not the object, so a document is not counted as being inside
  // itself.
  for (KFbxDocument* document = object ? object->GetDocument() : nullptr; document; document = document->GetDocument())
    if (document == d) return true;
  return false;
}

// A property beside "from" named "Original_" + from's name, holding its value.
void KeepOriginal(KFbxObject* info, const KFbxProperty& from) {
  // For a property named Url this gives Original_Url. An existing property of that name is reused
  // and its value overwritten.
  const KString name = KString("Original_") + from.GetName();
  KFbxProperty kept = info->FindProperty(name.Text());
  if (!kept.IsValid()) kept = KFbxProperty::CreateOnObject(info, from.GetDataType(), name.Text(), "");
  if (!kept.IsValid()) return;
  const KString value = from.GetString();
  kept.SetValue(&value, eKFbxString);
}

}  // namespace

bool KFbxExternalsCollapse::Collapse(KFbxDocument* document) {
  if (!document || mExternals) return false;
  mWritten = document;
  mExternals = KFbxDocument::Create(document, kExternalsName);
  if (!mExternals) return false;
  const bool result = CollapseDocument(document);
  // Nothing moved means nothing to undo later, so the empty sub-document goes at once. A collapse
  // that fails after some moves keeps them until Restore is called.
  if (mMoved.empty()) Restore();
  return result;
}

KFbxDocument* KFbxExternalsCollapse::GetMirror(KFbxDocument* foreign) {
  if (!mExternals || !foreign) return nullptr;
  auto found = mMirrors.find(foreign);
  if (found != mMirrors.end()) return found->second;
  KFbxDocument* parent = mExternals;
  if (KFbxDocument* home = foreign->GetDocument()) {
    // Parents come first: for a foreign document B inside A, the mirror of A is made under
    // "Externals", then that of B under it. mMirrorOrder thus lists each parent before its
    // children, which Restore relies on.
    parent = GetMirror(home);
    if (!parent) return nullptr;
  }
  KFbxDocument* mirror = KFbxDocument::Create(parent, foreign->GetName());
  if (!mirror) return nullptr;
  mMirrors.emplace(foreign, mirror);
  mMirrorOrder.push_back(mirror);
  // The mirror stands at the written document's place; its own values are
  // kept beside.
  KFbxDocumentInfo* info = mirror->GetDocumentInfo();
  KFbxDocumentInfo* written = mWritten ? mWritten->GetDocumentInfo() : nullptr;
  if (info && written) {
    // The mirror's own addresses have to be saved before the two SetValue calls below replace
    // them.
    KeepOriginal(info, info->SrcDocumentUrl);
    KeepOriginal(info, info->DocumentUrl);
    const KString source = written->SrcDocumentUrl.GetString();
    const KString url = written->DocumentUrl.GetString();
    info->SrcDocumentUrl.SetValue(&source, eKFbxString);
    info->DocumentUrl.SetValue(&url, eKFbxString);
  }
  return mirror;
}

bool KFbxExternalsCollapse::CollapseDocument(KFbxDocument* document) {
  const KFbxProperty members = document->RootProperty();
  // Counted each time: a move takes members away.
  for (int i = 0; i < members.CountSourceObjects(); ++i) {
    KFbxObject* object = members.GetSourceObject(i);
    if (!object) continue;
    KFbxObject* source = object->GetInstanceSource();
    // A source within this document or one of its sub-documents is written with it anyway and
    // stays where it is.
    if (source && !InDocumentChain(source, document)) {
      KFbxDocument* mirror = GetMirror(source->GetDocument());
      if (!mirror) return false;
      MoveToDocument(source, mirror);
    }
    // "Externals" is itself left out of the descent, since it holds the mirrors with the objects
    // already moved.
    if (object != mExternals && object->Is(KFbxDocument::ClassId()) && object != document &&
        !CollapseDocument(static_cast<KFbxDocument*>(object)))
      return false;
  }
  return CollapseImplementations(document);
}

void KFbxExternalsCollapse::MoveToDocument(KFbxObject* object, KFbxDocument* target) {
  // Each object once per move: what depends on what may form a cycle.
  std::set<const KFbxObject*> visited;
  std::vector<KFbxObject*> pending{object};
  while (!pending.empty()) {
    KFbxObject* current = pending.back();
    pending.pop_back();
    // Documents are never moved themselves, and nothing is followed through them; otherwise one
    // link to a document could pull in its whole contents.
    if (!current || current->Is(KFbxDocument::ClassId()) || !visited.insert(current).second) continue;
    KFbxDocument* home = current->GetDocument();
    // An object already in the target is not recorded as moved, but its dependencies are still
    // followed, as they may live elsewhere.
    if (home != target) {
      // An object moved already stays in the mirror of its own document
      // (an implementation's sources are the objects that use it).
      if (WasMoved(current)) continue;
      mMovedIndex.emplace(current, mMoved.size());
      // The former document is noted before SetDocument changes it; it is the only record Restore
      // has to go by.
      mMoved.emplace_back(current, home);
      current->SetDocument(nullptr);
      current->SetDocument(target);
    }
    // Three kinds of dependency are followed: the instance source, the objects connected to the
    // object, and those connected to its properties.
    pending.push_back(current->GetInstanceSource());
    for (int i = 0; i < current->GetSrcObjectCount(); ++i)
      pending.push_back(current->GetSrcObject(nullptr, i));
    for (KFbxProperty property = current->GetFirstProperty(); property.IsValid();
         property = current->GetNextProperty(property))
      for (int i = 0; i < property.CountSourceObjects(); ++i)
        pending.push_back(property.GetSourceObject(i));
  }
}

bool KFbxExternalsCollapse::CollapseImplementations(KFbxDocument* document) {
  // The implementations of the moved objects that live outside the written
  // document, grouped by their document.
  std::map<KFbxDocument*, std::vector<KFbxObject*>> groups;
  std::vector<KFbxDocument*> order;
  std::set<const KFbxObject*> seen;
  const size_t movedCount = mMoved.size();
  for (size_t m = 0; m < movedCount; ++m) {
    KFbxObject* moved = mMoved[m].first;
    std::vector<KFbxObject*> used;
    if (KFbxObject* main = moved->GetMainImplementation()) used.push_back(main);
    for (int i = 0; i < moved->CountImplementations(); ++i)
      used.push_back(moved->GetImplementation(i));
    for (KFbxObject* implementation : used) {
      // The seen set matters because the main implementation may also turn up in the numbered
      // list, and several moved objects may share one.
      if (!implementation || InDocumentChain(implementation, document) || !seen.insert(implementation).second) continue;
      KFbxDocument* home = implementation->GetDocument();
      if (!groups.count(home)) order.push_back(home);
      groups[home].push_back(implementation);
    }
  }
  for (KFbxDocument* home : order) {
    // An implementation that belongs to no document has nothing to mirror and goes directly under
    // "Externals".
    KFbxDocument* target = home ? GetMirror(home) : mExternals;
    if (!target) return false;
    for (KFbxObject* implementation : groups[home])
      MoveToDocument(implementation, target);
  }
  return true;
}

void KFbxExternalsCollapse::Restore() {
  // Objects leave the mirrors before the mirrors are deleted below, so that they are not in a
  // document being destroyed. One that had no document before is only detached.
  for (auto moved = mMoved.rbegin(); moved != mMoved.rend(); ++moved) {
    moved->first->SetDocument(nullptr);
    if (moved->second) moved->first->SetDocument(moved->second);
  }
  mMoved.clear();
  mMovedIndex.clear();
  // Innermost mirrors first, then the "Externals" document.
  for (auto mirror = mMirrorOrder.rbegin(); mirror != mMirrorOrder.rend(); ++mirror)
    (*mirror)->Delete();
  mMirrorOrder.clear();
  mMirrors.clear();
  if (mExternals) mExternals->Delete();
  mExternals = nullptr;
  // With the pointers null and the maps empty, a second Restore does nothing and Collapse can be
  // used again.
  mWritten = nullptr;
}
