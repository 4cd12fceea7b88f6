#include "interchange/scene/document/KFbxDocumentMedia.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxImplementation.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/materials/KFbxVideo.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The document's sources of a class, taken before any video is added.
std::vector<KFbxObject*> MediaSourcesOf(KFbxDocument* document, const KFbxClassHandle& classId) {
  std::vector<KFbxObject*> objects;
  const int count = document->GetSrcObjectCount(&classId);
  for (int i = 0; i < count; ++i)
    if (KFbxObject* object = document->GetSrcObject(&classId, i)) objects.push_back(object);
  return objects;
}

bool MediaHasText(const char* text) { return text && *text; }

// Two writers of one document may run the pass at once: the first makes the
// videos, the second then finds every owner served.
std::mutex gMediaVideosMutex;

// The video for a file on a property (an object's root or a plain one) that
// has none yet.
KFbxVideo* MediaVideoOn(KFbxDocument* document, const KFbxProperty& slot, const char* fileName,
                        const char* relativeName, const char* name, const char* fallbackName) {
  const KFbxClassHandle videoClass = KFbxVideo::ClassId();
  if (!fileName || slot.CountSourceObjects(&videoClass) > 0) return nullptr;
  // Made in the document, whose sources the writers write.
  KFbxVideo* video = KFbxVideo::Create(document, MediaHasText(name) ? name : fallbackName);
  if (!video) return nullptr;
  video->SetFileName(fileName);
  if (MediaHasText(relativeName)) video->SetRelativeFileName(relativeName);
  KFbxProperty(slot).ConnectSourceObject(video);
  return video;
}

}  // namespace

KFbxObject* KFbxCreateVideoForFile(KFbxDocument* document, KFbxObject* owner, const char* fileName,
                                   const char* relativeName, const char* name, const char* fallbackName) {
  if (!document || !owner) return nullptr;
  return MediaVideoOn(document, owner->RootProperty(), fileName, relativeName, name, fallbackName);
}

void KFbxCreateMediaVideos(KFbxDocument* document) {
  if (!document) return;
  const std::lock_guard<std::mutex> lock(gMediaVideosMutex);
  for (KFbxObject* object : MediaSourcesOf(document, KFbxFileTexture::ClassId())) {
    auto* texture = static_cast<KFbxFileTexture*>(object);
    const KString media = texture->GetMediaName();
    if (texture->IsInstance() ||
        (!MediaHasText(texture->GetFileName()) && !MediaHasText(texture->GetRelativeFileName()) && media.IsEmpty()))
      continue;
    KFbxCreateVideoForFile(document, texture, texture->GetFileName(), texture->GetRelativeFileName(), media.Text(),
                           texture->GetName());
  }
  for (KFbxObject* object : MediaSourcesOf(document, KFbxNode::ClassId())) {
    KFbxNodeAttribute* light = static_cast<KFbxNode*>(object)->GetLight();
    if (!light || light->IsInstance()) continue;
    const KString file = static_cast<KFbxLight*>(light)->FileName.GetString();
    if (file.IsEmpty()) continue;
    KFbxCreateVideoForFile(document, object, file.Text(), nullptr, "", KFbxGetFileName(file.Text(), true).Text());
  }
  for (KFbxObject* object : MediaSourcesOf(document, KFbxBindingTable::ClassId())) {
    auto* table = static_cast<KFbxBindingTable*>(object);
    const KString absolute = table->DescAbsoluteURL.GetString();
    const KString relative = table->DescRelativeURL.GetString();
    // A description of several files ("a|b") is no file a video could stand
    // for: the table writes and reads its files itself.
    if ((absolute.IsEmpty() && relative.IsEmpty()) || std::strchr(absolute.Text(), '|') ||
        std::strchr(relative.Text(), '|'))
      continue;
    MediaVideoOn(document, table->DescAbsoluteURL, absolute.Text(), relative.Text(), table->GetName(), "");
  }
}
