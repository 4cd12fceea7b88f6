// FBX 6 deformers, poses, selection nodes and binding tables, and the legacy
// "Link" and "Shape" fields of geometry: the FBX 7 reader's content readers
// on this reader's file (their list readers take plain values), with pose
// nodes named by full name instead of id.

#include "interchange/base/documents/KFbxBindingTableBase.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxImplementation.h"
#include "interchange/fbx/v6/KFbx6ReaderImpl.h"
#include "interchange/fbx/v7/KFbx7ReaderImpl.h"
#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/geometry/KFbxGeometryWeightedMap.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/document/KFbxSelectionSet.h"

namespace {

// The FBX 7 content readers on this reader's file, with this read's scene
// for the length of the work only (the shared object serves other readers).
template <typename Work> void Fbx6WithRigging(KFbx6ReaderImpl& impl, Work&& work) {
  KFbx7ReaderImpl& fields = impl.LegacyFields();
  KFbxScene* const previous = fields.targetScene;
  fields.targetScene = impl.targetScene;
  work(fields);
  fields.targetScene = previous;
}

}  // namespace

void KFbx6ReaderImpl::ReadRiggingContent6(KFbxObject* object) {
  Fbx6WithRigging(*this, [&](KFbx7ReaderImpl& fields) {
    if (object->Is(KFbxSkin::ClassId())) {
      fields.ReadDeformerSkin(static_cast<KFbxSkin*>(object), false);
    } else if (object->Is(KFbxCluster::ClassId())) {
      fields.ReadCluster(static_cast<KFbxCluster*>(object), false);
    } else if (object->Is(KFbxSelectionNode::ClassId())) {
      file->ReadIntField("SelectionNode", 100);
      fields.ReadSelectionNode(static_cast<KFbxSelectionNode*>(object));
    } else if (object->Is(KFbxGeometryWeightedMap::ClassId())) {
      fields.ReadGeometryWeightedMap(static_cast<KFbxGeometryWeightedMap*>(object));
    } else if (object->Is(KFbxBindingTableBase::ClassId())) {
      fields.ReadBindingTable(static_cast<KFbxBindingTableBase*>(object));
      if (object->Is(KFbxBindingTable::ClassId())) ReadBindingTableFiles6(static_cast<KFbxBindingTable*>(object));
    }
  });
}

void KFbx6ReaderImpl::ReadBindingTableFiles6(KFbxBindingTable* table) {
  // Embedded files go to the media folder; the names of those written join
  // the table's description names.
  KFbxFieldFile& in = *file;
  KString absolute, relative;
  int written = 0;
  while (in.SelectField("File")) {
    if (in.EnterBlock()) {
      KString name = in.ReadStringField("Filename", "");
      KString relativeName = in.ReadStringField("RelativeFilename", "");
      if (in.SelectField("Content")) {
        const KString folder = LegacyFields().MediaFolder(true);
        if (!folder.IsEmpty() && in.ExtractEmbeddedFile(name, relativeName, folder.Text(), nullptr)) {
          absolute += (written > 0 ? "|" : "") + name;
          relative += (written > 0 ? "|" : "") + relativeName;
          ++written;
        }
        in.LeaveField();
      }
      in.LeaveBlock();
    }
    in.LeaveField();
  }
  if (written == 0) return;
  table->DescAbsoluteURL.SetValue(&absolute, eKFbxString);
  table->DescRelativeURL.SetValue(&relative, eKFbxString);
}

void KFbx6ReaderImpl::ReadGeometryRigging(KFbxGeometry* geometry) {
  Fbx6WithRigging(*this, [&](KFbx7ReaderImpl& fields) {
    fields.ReadGeometryLinks(geometry);
    fields.ReadGeometryShapes(geometry);
  });
}

void KFbx6ReaderImpl::ReadPoseObject(KFbxDocument* document, const KString& subType, const KString& name) {
  if (!document || !document->Is(KFbxScene::ClassId())) return;
  const bool bind = subType == KString("BindPose");
  if (!bind && subType != KString("RestPose")) return;
  KFbxPose* pose = KFbxPose::Create(document, name.Text());
  if (!pose) return;
  pose->SetIsBindPose(bind);
  ReadObjectProperties(pose);
  Fbx6WithRigging(*this, [&](KFbx7ReaderImpl& fields) {
    fields.ReadPose(pose, bind, [this]() -> KFbxObject* {
      // Named by its full name as written ("Model::" and the entry's name).
      return FindMapped(file->ReadStringField("Node", ""));
    });
  });
  static_cast<KFbxScene*>(document)->AddPose(pose);
}

void KFbx6ReaderImpl::FinishRigging6() {
  if (targetScene) Fbx6WithRigging(*this, [&](KFbx7ReaderImpl& fields) { fields.FinishRigging(targetScene); });
}

void KFbx6ReaderImpl::ReadConstraintOffsets6(KFbxObject* constraint) {
  Fbx6WithRigging(*this, [&](KFbx7ReaderImpl& fields) { fields.ReadConstraintOffsets(constraint); });
}
