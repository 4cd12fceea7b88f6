/*
 * Collects the objects of nested documents into the written document and puts them back later.
 * Collect works from the innermost sub-document outwards, detaching objects and recording their
 * origin and both names; Flatten then renames and attaches them. Restore replays those records,
 * which hold plain pointers, so the objects and sub-documents must stay alive until it runs.
 */
#include "interchange/fbx/v6/KFbx6DocumentFlattening.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/objects/KFbxObject.h"

#include <string>

void KFbx6DocumentFlattening::Collect(KFbxDocument* document) {
  const KFbxClassHandle documentClass = KFbxDocument::ClassId();
  // Sub-documents are read before anything moves: the moves change the lists.
  std::vector<KFbxDocument*> children;
  for (int i = 0; i < document->GetSrcObjectCount(&documentClass); ++i)
    if (auto* child = static_cast<KFbxDocument*>(document->GetSrcObject(&documentClass, i))) children.push_back(child);
  for (KFbxDocument* child : children) {
    Collect(child);
    std::string prefix = child->GetName();
    const size_t mark = prefix.find("::");
    if (mark != std::string::npos) prefix.erase(0, mark + 2);
    // Walks backwards because each disconnect shortens the list. With child "Document::Part",
    // object "Box" is recorded as "Part::Box".
    for (int i = child->GetSrcObjectCount() - 1; i >= 0; --i) {
      KFbxObject* object = child->GetSrcObject(nullptr, i);
      if (!object) continue;
      const KString name = object->GetName();
      child->DisconnectSrcObject(object);
      mMoved.push_back({object, child, name, KString((prefix + "::" + name.Text()).c_str())});
    }
  }
}

void KFbx6DocumentFlattening::Flatten(KFbxDocument* document) {
  Restore();
  if (!document) return;
  mDocument = document;
  Collect(document);
  for (const Moved& moved : mMoved) {
    moved.object->SetInitialAndCurrentName(moved.flatName.Text());
    document->ConnectSrcObject(moved.object);
  }
}

void KFbx6DocumentFlattening::Restore() {
  // Detaching ran last to first, so the reverse walk reconnects each sub-document's objects first
  // to last.
  for (auto it = mMoved.rbegin(); it != mMoved.rend(); ++it) {
    it->object->SetInitialAndCurrentName(it->name.Text());
    if (mDocument) mDocument->DisconnectSrcObject(it->object);
    it->from->ConnectSrcObject(it->object);
  }
  mMoved.clear();
  mDocument = nullptr;
}
