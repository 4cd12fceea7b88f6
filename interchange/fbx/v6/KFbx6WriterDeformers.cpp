// The 6.1 "Objects" entries for rigging and organisation: geometry weighted
// maps, generic nodes, poses, selection nodes and sets, deformers (skins,
// clusters, vertex-cache deformers), caches, implementations, binding tables
// and operators. Bodies identical to FBX 7 come from the shared data object
// in their 6.1 form (plain value lists, node names).

#include "interchange/base/documents/KFbxBindingOperator.h"
#include "interchange/base/documents/KFbxCollection.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxImplementation.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/v6/KFbx6WriterImpl.h"
#include "interchange/geometry/KFbxContainer.h"
#include "interchange/geometry/KFbxGeometryWeightedMap.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/deformers/KFbxCache.h"
#include "interchange/scene/deformers/KFbxCachedEffect.h"
#include "interchange/scene/constraints/KFbxCharacter.h"
#include "interchange/scene/constraints/KFbxConstraint.h"
#include "interchange/scene/nodes/KFbxGenericNode.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/document/KFbxSelectionSet.h"

// Writes the rigging and organisation objects of a 6.1 file class by class, each as an object
// header, an open block, its fields and a close. WriteSourcesOfClass walks a document's sources of
// one class and hands each to a lambda, while poses and generic nodes are looped by scene index
// and implementations by instance depth. What a class holds beyond its properties comes largely
// from the shared FBX 7 data object, which appends to the same file. Begin and end calls must
// therefore stay balanced, and the loops test cancelled between objects, so an object once begun
// is also closed.
void KFbx6WriterImpl::BeginVersioned6(KFbxObject* object, const char* typeName, const char* subType, int version) {
  WriteObjectHeader(object, typeName, subType);
  file->BeginBlock();
  if (version > 0) file->WriteIntField("Version", version);
  writer->WriteObjectProperties(object);
}

// Closes in reverse order of opening: first the block, then the field that the object header left
// open. Writers that open their block themselves instead of through BeginVersioned6 end here too.
void KFbx6WriterImpl::EndObject6() {
  file->EndBlock();
  file->EndField();
}

void KFbx6WriterImpl::WriteSourcesOfClass(KFbxDocument* from, const KFbxClassHandle& classId, bool skipFlagged,
                                          const std::function<void(KFbxObject*)>& write) {
  if (!from || !classId.IsValid()) return;
  // The count is read again on each pass, so a callback must not connect or disconnect sources of
  // this class, or the walk would skip or repeat objects.
  for (int i = 0; i < from->GetSrcObjectCount(&classId) && !cancelled; ++i) {
    KFbxObject* object = from->GetSrcObject(&classId, i);
    // Flag 1 leaves an object out only when the caller asks for it; in these writers WriteCaches
    // is the one that does.
    if (object && !(skipFlagged && object->GetFlag(1))) write(object);
  }
}

void KFbx6WriterImpl::WriteGeometryWeightedMaps(KFbxDocument* from) {
  WriteSourcesOfClass(from, KFbxGeometryWeightedMap::ClassId(), false, [this](KFbxObject* object) {
    WriteObjectHeader(object, "GeometryWeightedMap", object->GetClassId().GetFbxSubTypeName());
    file->BeginBlock();
    // The cast relies on the walk handing over only objects of the class it was asked for; the
    // other callbacks rest on the same rule.
    shared.WriteGeometryWeightedMapBody(static_cast<KFbxGeometryWeightedMap*>(object));
    EndObject6();
  });
}

void KFbx6WriterImpl::WriteGenericNodes(KFbxScene* written) {
  for (int i = 0; i < written->GetGenericNodeCount() && !cancelled; ++i) {
    // A generic node has no body of its own: header, version and property block are the whole
    // object.
    BeginVersioned6(written->GetGenericNode(i), "GenericNode", "", 100);
    EndObject6();
  }
}

void KFbx6WriterImpl::WritePoses(KFbxScene* written) {
  for (int i = 0; i < written->GetPoseCount() && !cancelled; ++i) {
    auto* pose = static_cast<KFbxPose*>(written->GetPose(i));
    WriteObjectHeader(pose, "Pose", pose->GetTypeName());
    file->BeginBlock();
    // The property block goes in as a callback, so WritePoseBody can place it among its own fields
    // instead of having it fixed before or after them.
    shared.WritePoseBody(pose, true, [this](KFbxPose* object) { writer->WriteObjectProperties(object); });
    EndObject6();
  }
}

void KFbx6WriterImpl::WriteSelections(KFbxDocument* from) {
  WriteSourcesOfClass(from, KFbxSelectionNode::ClassId(), false, [this](KFbxObject* object) {
    WriteObjectHeader(object, "SelectionNode", object->GetClassId().GetFbxSubTypeName());
    file->BeginBlock();
    // This class carries its number in a field called "SelectionNode" rather than "Version", which
    // is why BeginVersioned6 is not used.
    file->WriteIntField("SelectionNode", 100);
    writer->WriteObjectProperties(object);
    shared.WriteSelectionNodeBody(static_cast<KFbxSelectionNode*>(object));
    EndObject6();
  });
  WriteSourcesOfClass(from, KFbxSelectionSet::ClassId(), false, [this](KFbxObject* object) {
    // Sets share the object type "Collection" with plain collections; WriteCollections passes over
    // derived classes, so a set is not written a second time there.
    BeginVersioned6(object, "Collection", object->GetClassId().GetFbxSubTypeName(), 100);
    shared.WriteSelectionSetMembers(static_cast<KFbxSelectionSet*>(object));
    EndObject6();
  });
}

void KFbx6WriterImpl::WriteDeformers(KFbxScene* written) {
  WriteSourcesOfClass(written, KFbxSkin::ClassId(), false, [this](KFbxObject* object) {
    // Skins, clusters and vertex-cache deformers are all "Deformer" objects, and only the subtype
    // tells them apart.
    BeginVersioned6(object, "Deformer", "Skin", 100);
    shared.WriteSkinBody(static_cast<KFbxSkin*>(object), false);
    EndObject6();
  });
  WriteSourcesOfClass(written, KFbxCluster::ClassId(), false, [this](KFbxObject* object) {
    BeginVersioned6(object, "Deformer", "Cluster", 100);
    shared.WriteClusterBody(static_cast<KFbxCluster*>(object), true);
    EndObject6();
  });
  WriteSourcesOfClass(written, KFbxVertexCacheDeformer::ClassId(), false, [this](KFbxObject* object) {
    BeginVersioned6(object, "Deformer", object->GetClassId().GetFbxSubTypeName(), 100);
    EndObject6();
  });
}

void KFbx6WriterImpl::WriteCaches(KFbxDocument* from) {
  WriteSourcesOfClass(from, KFbxCache::ClassId(), true, [this](KFbxObject* object) {
    BeginVersioned6(object, "Cache", object->GetClassId().GetFbxSubTypeName(), 100);
    EndObject6();
  });
}

void KFbx6WriterImpl::WriteImplementations(KFbxDocument* from) {
  // Ascending depth puts a source before its instances: an object without a source has depth 0,
  // its instance 1, and an instance of that one 2.
  for (KFbxObject* object : ObjectsByDepth(from, KFbxImplementation::ClassId())) {
    if (cancelled) return;
    BeginVersioned6(object, "Implementation", object->GetClassId().GetFbxSubTypeName(), 100);
    EndObject6();
  }
}

void KFbx6WriterImpl::WriteBindings(KFbxDocument* from, bool withCaches) {
  if (withCaches) WriteCaches(from);
  WriteImplementations(from);
  if (cancelled) return;
  // Builds one callback per object type. The inner lambda takes typeName by value because the
  // outer call has returned by the time the walk uses it.
  const auto table = [this](const char* typeName) {
    return [this, typeName](KFbxObject* object) {
      // A table's description file given only absolutely gets its name
      // relative to the output's folder, which the property block carries.
      if (object->Is(KFbxBindingTable::ClassId())) {
        auto* binding = static_cast<KFbxBindingTable*>(object);
        const KString relative = binding->DescRelativeURL.GetString();
        const KString absolute = binding->DescAbsoluteURL.GetString();
        // This changes the scene's own object and must come before BeginVersioned6, which writes
        // the properties. A relative name already set is kept.
        if (relative.IsEmpty() && !absolute.IsEmpty()) {
          const KString made = file->GetRelativePath(absolute.Text());
          binding->DescRelativeURL.SetValue(&made, eKFbxString);
        }
      }
      BeginVersioned6(object, typeName, object->GetClassId().GetFbxSubTypeName(), 100);
      // Tables and operators both derive their entries from KFbxBindingTableBase, so one body
      // serves the two.
      shared.WriteBindingEntries(static_cast<KFbxBindingTableBase*>(object));
      // A description file that cannot be read leaves its "Content" empty; the write goes on.
      if (object->Is(KFbxBindingTable::ClassId())) WriteBindingTableFiles(static_cast<KFbxBindingTable*>(object));
      EndObject6();
    };
  };
  WriteSourcesOfClass(from, KFbxBindingTable::ClassId(), false, table("BindingTable"));
  WriteSourcesOfClass(from, KFbxBindingOperator::ClassId(), false, table("BindingOperator"));
}

void KFbx6WriterImpl::WriteConstraints(KFbxScene* written) {
  const bool constraints = BoolOption("Constraint", true);
  const bool characters = BoolOption("Character", true);
  if (!constraints && !characters) return;
  // Characters arrive in this same walk as constraints, so it is needed when either option is on;
  // IsWrittenConstraint then sorts out each object.
  WriteSourcesOfClass(written, KFbxConstraint::ClassId(), false, [&](KFbxObject* constraint) {
    if (KFbx7WriterImpl::IsWrittenConstraint(constraint, constraints, characters)) WriteConstraint(constraint, written);
  });
}

void KFbx6WriterImpl::WriteConstraint(KFbxObject* constraint, KFbxScene* written) {
  WriteObjectHeader(constraint, "Constraint", constraint->GetClassId().GetFbxSubTypeName());
  file->BeginBlock();
  // The head has to stand before the property block, an order BeginVersioned6 does not offer. A
  // character's body and the parent offsets follow the properties.
  shared.WriteConstraintHead(constraint);
  writer->WriteObjectProperties(constraint);
  if (constraint->Is(KFbxCharacter::ClassId()))
    shared.WriteCharacterBody(static_cast<KFbxCharacter*>(constraint), written, true);
  shared.WriteParentOffsets6(constraint);
  EndObject6();
}

bool KFbx6WriterImpl::IsSkippedForEmbedding(const KFbxProperty& property) const {
  KFbxIOSettings* settings = writer->GetIOSettings();
  const KFbxProperty list =
      settings ? settings->FindOption("Export|AdvOptGrp|Fbx|Embedded_Skipped_Properties") : KFbxProperty();
  // Without settings or without the option, nothing is exempt from embedding.
  if (!list.IsValid()) return false;
  const KString name = property.GetHierarchicalName();
  // The names to skip are the string values of the option's children, not the children's own
  // names, and must equal the full hierarchical name.
  for (KFbxProperty item = list.GetChild(); item.IsValid(); item = item.GetSibling())
    if (item.GetString() == name) return true;
  return false;
}

bool KFbx6WriterImpl::WriteBindingTableFiles(KFbxBindingTable* table) {
  // Having nothing to embed counts as success.
  if (!Embedding() || IsSkippedForEmbedding(table->DescRelativeURL) || IsSkippedForEmbedding(table->DescAbsoluteURL))
    return true;
  KFbxFieldFile& out = *file;
  KString references = table->DescAbsoluteURL.GetString();
  // The absolute list wins, and the relative one is used only when the absolute holds no token. A
  // list such as "a.xml|b.xml" gives two "File" blocks.
  if (references.CountTokens("|") == 0) references = table->DescRelativeURL.GetString();
  out.WriteIntField("Version", 100);
  bool result = true;
  for (int i = 0; i < references.CountTokens("|"); ++i) {
    out.BeginField("File");
    out.BeginBlock();
    const KString reference = KFbxCleanPath(references.GetToken(i, "|").Text());
    KString path;
    // A reference that cannot be resolved leaves an empty "File" block and does not turn the
    // result false.
    if (KFbxResolveXRef(manager, reference.Text(), table->GetDocument(), path)) {
      out.WriteKStringField("Filename", path);
      out.WriteKStringField("RelativeFilename", out.GetRelativePath(path.Text()));
      out.BeginField("Content");
      // The call stands left of the && so that later files are still embedded after one has
      // failed.
      result = out.WriteFileContent(path.Text(), path.Text()) && result;
      out.EndField();
    }
    out.EndBlock();
    out.EndField();
  }
  return result;
}

void KFbx6WriterImpl::WriteCollections(KFbxDocument* from) {
  // Derived classes (selection sets among them) have writers of their own.
  const KFbxClassHandle collectionClass = KFbxCollection::ClassId();
  WriteSourcesOfClass(from, collectionClass, false, [this, &collectionClass](KFbxObject* object) {
    // Returning here passes over this one object; the walk goes on with the next.
    if (object->GetClassId() != collectionClass) return;
    BeginVersioned6(object, "Collection", object->GetClassId().GetFbxSubTypeName(), 100);
    EndObject6();
  });
}

void KFbx6WriterImpl::WriteContainers(KFbxDocument* from) {
  WriteSourcesOfClass(from, KFbxContainer::ClassId(), false, [this](KFbxObject* object) {
    BeginVersioned6(object, "Container", object->GetClassId().GetFbxSubTypeName(), 100);
    // Without embedding the container is still written, with its version and properties alone.
    if (Embedding()) shared.WriteContainerContent(static_cast<KFbxContainer*>(object));
    EndObject6();
  });
}
