/*
 * Loads a COLLADA file through libxml2 and carries it into a kit scene. Opening parses the whole
 * file into a tree and takes the asset settings and animation clips from it; reading then indexes
 * the tree, fills the scene and frees the tree, so a read needs an open before it. During the
 * read, LookUp turns element ids into objects on demand through mRegistry, and the Bind methods
 * find animations by target path in mChannelIndex. These indexes hold raw pointers into the tree
 * and must be dropped together with it.
 */
#include "interchange/formats/collada/KFbxColladaReader.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/files/KFbxStream.h"
#include "interchange/base/logs/KFbxNoticeLog.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/strings/KQuotedText.h"
#include "interchange/base/objects/KFbxProperty.h"
#include "interchange/formats/collada/KColladaAnimationSampler.h"
#include "interchange/formats/collada/KColladaDocument.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/scene/nodes/KFbxColor.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/conversion/KFbxUnits.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>

namespace {

const char* const kColladaParseError = "Unable to parse xml/dae file";

// Entities are neither declared, looked up nor loaded: a document can make
// the parser read no other file and expand nothing.
xmlEntityPtr ColladaNoEntity(void*, const xmlChar*) { return nullptr; }
xmlParserInputPtr ColladaNoExternalInput(void*, const xmlChar*, const xmlChar*) { return nullptr; }
void ColladaNoEntityDecl(void*, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {}
void ColladaNoExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}
void ColladaQuietError(void*, const char*, ...) {}

// The parsed document, or null with why: the parser's first error and its
// line.
xmlDoc* ColladaParseFile(const char* fileName, std::string& why) {
  why.clear();
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) {
    why = "not enough memory";
    return nullptr;
  }
  context->sax->getEntity = &ColladaNoEntity;
  context->sax->getParameterEntity = &ColladaNoEntity;
  context->sax->resolveEntity = &ColladaNoExternalInput;
  context->sax->entityDecl = &ColladaNoEntityDecl;
  context->sax->externalSubset = &ColladaNoExternalSubset;
  context->sax->warning = &ColladaQuietError;
  context->sax->error = &ColladaQuietError;
  // libxml2 prefers a structured handler to the plain one, so it is cleared to keep the quiet
  // handler in charge. The error is still recorded in the context and is fetched from there below.
  context->sax->serror = nullptr;
  // Large meshes hold text nodes past the default 10 MB limit.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE;
  xmlDoc* document = xmlCtxtReadFile(context, fileName, nullptr, options);
  if (document && !context->wellFormed) {
    xmlFreeDoc(document);
    document = nullptr;
  }
  if (!document) {
    // The error belongs to the context, so its text is copied before the context is freed.
    // Trailing line breaks go because the caller adds its own.
    const xmlError* error = xmlCtxtGetLastError(context);
    std::string message = error && error->message ? error->message : "not well-formed XML";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
      message.pop_back();
    why = error && error->line > 0 ? "line " + std::to_string(error->line) + ": " + message : message;
  }
  xmlFreeParserCtxt(context);
  return document;
}

}  // namespace

KFbxColladaReader::KFbxColladaReader(KFbxKitManager* manager, int readerId) : KFbxReader(manager, readerId) {
  mStream = KFbxNew<KFbxStream>();
  mDocumentUnit.scaleFactor = 100.0;
}

// The stream is closed while it still exists, and the tree is freed here because Reset leaves
// mDocument alone.
KFbxColladaReader::~KFbxColladaReader() {
  if (IsFileOpen()) CloseFile();
  Reset();
  if (mDocument) xmlFreeDoc(mDocument);
  KFbxDelete(mStream);
}

// Brings the reader back to its state before an open. The list holds plain pointers, so the take
// entries are deleted before it is cleared. Emptying mMessageSet lets the next file report a
// message that this one has already given.
void KFbxColladaReader::Reset() {
  for (int i = 0; i < mTakeList.GetCount(); ++i)
    KFbxDelete(mTakeList.GetAt(i));
  mTakeList.Clear();
  mRegistry.clear();
  mChannelIndex.clear();
  mSourceIndex.clear();
  mClips.clear();
  mSkinList.clear();
  mNodeIds.clear();
  mNodeSids.clear();
  mNodeTargets.clear();
  mInProgress.clear();
  mDefaultLayer = nullptr;
  mScene = nullptr;
  mRoot = nullptr;
  mMessages.clear();
  mMessageSet.clear();
  mNodeDepth = 0;
  mHasParentTurn = false;
  mDocumentUnit = KFbxUnitScale{100.0, 1.0};
  // The objects belong to the manager: a new open makes new ones.
  mAssetSettings = nullptr;
  mAssetInfo = nullptr;
}

bool KFbxColladaReader::IsFileOpen() { return mStream && mStream->IsOpen(); }

bool KFbxColladaReader::CloseFile() {
  if (!IsFileOpen()) {
    GetStatus().SetLastError(eFileNotOpened);
    return false;
  }
  const bool closed = mStream->Close();
  mFileName = "";
  return closed;
}

// Leaves the tree parsed, the asset read and the clips listed, ready for ReadDocument. A file that
// cannot be opened gives eFileNotOpened, one that cannot be parsed eFileCorrupted.
bool KFbxColladaReader::OpenFileByName(const char* fileName) {
  if (IsFileOpen()) CloseFile();
  Reset();
  // The stream shows that the file can be opened and carries the open state; the XML itself is
  // read by libxml2 from the file name.
  if (!mStream || !fileName || !mStream->Open(fileName, "rt")) {
    GetStatus().SetLastError(eFileNotOpened);
    return false;
  }
  mFileName = fileName;
  if (mDocument) xmlFreeDoc(mDocument);
  std::string why;
  mDocument = ColladaParseFile(fileName, why);
  if (!mDocument) {
    const std::string text = std::string(kColladaParseError) + ": " + why + "\n";
    GetStatus().SetLastErrorWithText(eFileCorrupted, text.c_str());
    LogError(text.c_str());
    return false;
  }
  mRoot = xmlDocGetRootElement(mDocument);
  if (xmlNode* asset = KColladaFindChild(mRoot, "asset")) {
    // Without an asset element both objects stay null, which GetAxisAndUnit and ReadDocumentFlow
    // take to mean that there is nothing to pass on.
    mAssetSettings = KFbxGlobalSettings::Create(GetManager(), "");
    mAssetInfo = KFbxDocumentInfo::Create(GetManager(), "");
    ReadAsset(asset);
  }
  const xmlNode* clips = KColladaFindChild(mRoot, "library_animation_clips");
  for (xmlNode* clip = KColladaFindChild(clips, "animation_clip"); clip;
       clip = KColladaFindChild(clips, "animation_clip", clip)) {
    Clip record;
    record.id = KColladaGetAttribute(clip, "id");
    for (xmlNode* instance = KColladaFindChild(clip, "instance_animation"); instance;
         instance = KColladaFindChild(clip, "instance_animation", instance))
      record.animations.insert(KColladaGetUrlId(instance));
    // mClips and mTakeList grow together, one record and one take entry per clip. When the entry
    // cannot be made both are skipped, so their positions still match.
    auto* take = KFbxNew<KFbxTakeEntry>();
    if (!take) continue;
    take->mName = record.id;
    mClips.push_back(std::move(record));
    mTakeList.Add(take);
  }
  return true;
}

void KFbxColladaReader::ReadAsset(const xmlNode* asset) {
  KFbxAxisConvention axes;
  // These are the Y_UP values, used when up_axis is absent or not recognized.
  axes.Build(2, 2, 0);
  bool axesRead = false;
  for (const xmlNode* child = asset ? asset->children : nullptr; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    KString tag, text;
    KColladaGetElementName(child, tag);
    if (tag == "up_axis") {
      KColladaGetContentToken(child, text);
      if (text == "X_UP")
        axes.Build(1, 2, 0);
      else if (text == "Y_UP")
        axes.Build(2, 2, 0);
      else if (text == "Z_UP")
        axes.Build(3, -2, 0);
      else {
        KString message("Unrecognized up_axis value: ");
        message += text;
        LogWarning(message);
        axes.Build(2, 2, 0);
      }
      axesRead = true;
      mAssetSettings->SetAxisSystem(axes);
    } else if (tag == "unit") {
      KColladaGetUnitScale(mDocumentUnit, child);
      mAssetSettings->SetSystemUnit(mDocumentUnit);
    } else if (tag == "contributor") {
      KColladaGetContentToken(KColladaFindChild(child, "author"), mAssetInfo->mAuthor);
      KColladaGetContentToken(KColladaFindChild(child, "comments"), mAssetInfo->mComment);
    } else if (tag == "title") {
      KColladaGetContentToken(child, mAssetInfo->mTitle);
    } else if (tag == "subject") {
      KColladaGetContentToken(child, mAssetInfo->mSubject);
    } else if (tag == "keywords") {
      KColladaGetContentToken(child, mAssetInfo->mKeywords);
    } else if (tag == "revision") {
      KColladaGetContentToken(child, mAssetInfo->mRevision);
    }
  }
  // The COLLADA defaults stand for what the asset leaves out.
  if (!axesRead) mAssetSettings->SetAxisSystem(axes);
  mAssetSettings->SetSystemUnit(mDocumentUnit);
}

bool KFbxColladaReader::GetAxisAndUnit(KFbxAxisConvention& axisSystem, KFbxUnitScale& unit) {
  if (!mAssetSettings) return false;
  axisSystem = mAssetSettings->GetAxisSystem();
  unit = mAssetSettings->GetSystemUnit();
  return true;
}

bool KFbxColladaReader::ReadDocument(KFbxDocument* document) {
  KFbxScene* scene = SceneToRead(document);
  if (!scene) return false;
  // The scanners are locale-independent: no process-wide locale switch.
  const bool read = ReadDocumentFlow(scene, mRoot);
  if (!read) {
    const std::string text = std::string(kColladaParseError) + ": the root element is <" +
                             (mRoot && mRoot->name ? reinterpret_cast<const char*>(mRoot->name) : "") +
                             ">, not <COLLADA>\n";
    GetStatus().SetLastErrorWithText(eFileCorrupted, text.c_str());
    LogError(text.c_str());
  }
  // The tree goes on success and failure alike; a further read needs a new OpenFileByName to have
  // a tree again.
  if (mDocument) xmlFreeDoc(mDocument);
  mDocument = nullptr;
  mRoot = nullptr;
  // Everything that points into the freed tree goes with it.
  mRegistry.clear();
  mChannelIndex.clear();
  mSourceIndex.clear();
  mSkinList.clear();
  mInProgress.clear();
  return read;
}

bool KFbxColladaReader::ReadDocumentFlow(KFbxScene* scene, xmlNode* root) {
  mScene = scene;
  if (!KColladaIsElement(root, "COLLADA")) return false;
  CheckVersion(KColladaGetAttribute(root, "version"));
  KFbxGlobalSettings* settings = scene->GetGlobalSettings();
  if (settings) {
    settings->SetAmbientColor(KFbxColor(0, 0, 0, 1));
    if (mAssetSettings) {
      settings->SetSystemUnit(mAssetSettings->GetSystemUnit());
      settings->SetAxisSystem(mAssetSettings->GetAxisSystem());
    }
  }
  if (mAssetInfo) scene->SetDocumentInfo(mAssetInfo);
  // LookUp and the Bind methods work from the maps filled by these two calls, so both have to run
  // before ReadScene.
  BuildIndexes(root);
  RegisterLibraries(root);
  mMorphTargets.clear();
  mBakedNodes.clear();
  mFirstBakedNode = KString();
  ReadScene(root);
  DropMorphTargets();
  if (mBakedNodes.size() == 1) {
    LogWarning((KString("The transform of node ") += KColladaQuoted(mFirstBakedNode)) +=
               " is not compatible with FBX, so it is baked into TRS.");
  } else if (mBakedNodes.size() > 1) {
    KString text("The transforms of ");
    text += KString(int(mBakedNodes.size()));
    text += " nodes (the first ";
    text += KColladaQuoted(mFirstBakedNode);
    text += ") are not compatible with FBX, so they are baked into TRS.";
    LogWarning(text);
  }
  // The elements go with the document.
  mBakedNodes.clear();
  return true;
}

// Versions are compared as text. "1.4.1" sorts after "1.4" and before "1.5", so it gives no
// warning, whereas "1.5.0" is reported as newer and "1.3.1" as old.
void KFbxColladaReader::CheckVersion(const KString& version) {
  if (version < "1.4") {
    KString text("Old Collada format (");
    text += version;
    text +=
        "). This format is weakly supported and could cause read errors. "
        "There is strong support for Collada format 1.4.*.";
    LogWarning(text);
  } else if (!(version < "1.5")) {
    KString text("Collada format (");
    text += version;
    text += ")  newer than supported format 1.4.*. Might be weakly supported.";
    LogWarning(text);
  }
}

void KFbxColladaReader::BuildIndexes(xmlNode* root) {
  mChannelIndex.clear();
  mSourceIndex.clear();
  KColladaElements animations, sources;
  xmlNode* animationLibrary = KColladaFindChild(root, "library_animations");
  KColladaCollectDescendants(animationLibrary, "animation", animations);
  for (const char* library : {"library_animations", "library_geometries", "library_controllers"})
    KColladaCollectDescendants(KColladaFindChild(root, library), "source", sources);
  for (xmlNode* source : sources) {
    const KString id = KColladaGetAttribute(source, "id");
    // A source without an id cannot be referred to, so it is left out; of two with the same id the
    // later one stays.
    if (!id.IsEmpty()) mSourceIndex[id] = source;
    // Values are read up to the first word that is no number: the rest of
    // the source would be lost or shifted without a word.
    KString word;
    if (KColladaFindNonNumber(KColladaFindChild(source, "float_array"), word)) {
      KString text("The <float_array> of source ");
      text += KColladaQuoted(KQuotedText(id.Text()).c_str());
      text += " holds ";
      text += KColladaQuoted(KQuotedText(word.Text()).c_str());
      text += ", which is no number: its values are not read right.";
      LogWarning(text);
    }
  }
  // Several animations can drive one target, so each path keeps a list in the order found. An
  // animation with channels for two targets appears under both.
  for (xmlNode* animation : animations)
    for (xmlNode* channel = KColladaFindChild(animation, "channel"); channel;
         channel = KColladaFindChild(animation, "channel", channel))
      mChannelIndex[KColladaGetTargetPath(channel)].push_back(animation);
}

namespace {
// The rows must stand in the order of ELibrary, because LookUp uses the enum value as the index. A
// null maker means that ids of that kind are registered but LookUp builds no object for them.
const KFbxColladaReader::Library kColladaLibraries[KFbxColladaReader::eLibraryCount] = {
    {"library_effects", "effect", &KFbxColladaReader::ReadEffect},
    {"library_materials", "material", &KFbxColladaReader::ReadMaterial},
    {"library_images", "image", &KFbxColladaReader::ReadImage},
    {"library_geometries", "geometry", nullptr},
    {"library_controllers", "controller", nullptr},
    {"library_lights", "light", &KFbxColladaReader::ReadLight},
    {"library_cameras", "camera", &KFbxColladaReader::ReadCamera},
    {"library_nodes", "node", &KFbxColladaReader::ReadLibraryNode},
    {"library_animations", "animation", nullptr},
};
}  // namespace

// Notes only where each element is; LookUp makes the objects later, so an element may refer to one
// that stands further on in the file.
void KFbxColladaReader::RegisterLibraries(xmlNode* root) {
  mRegistry.clear();
  for (const Library& library : kColladaLibraries) {
    xmlNode* holder = KColladaFindChild(root, library.libraryTag);
    if (!holder) continue;
    KColladaElements elements;
    for (xmlNode* child = KColladaFindChild(holder, library.elementTag); child;
         child = KColladaFindChild(holder, library.elementTag, child)) {
      // The child is added first, then the elements of the same tag nested in it, so a node deep
      // inside a library node can be found by id as well.
      elements.push_back(child);
      KColladaCollectDescendants(child, library.elementTag, elements);
    }
    for (xmlNode* element : elements) {
      const KString id = KColladaGetAttribute(element, "id");
      // Assignment lets a later library element take over an id, while the emplace below keeps the
      // entry that is already there.
      mRegistry[id] = ElementEntry{element, nullptr};
    }
  }
  // "instance_node" may name any node of the document: those of the visual
  // scenes too, unless the id is taken already.
  KColladaElements sceneNodes;
  KColladaCollectDescendants(KColladaFindChild(root, "library_visual_scenes"), "node", sceneNodes);
  for (xmlNode* element : sceneNodes) {
    const KString id = KColladaGetAttribute(element, "id");
    if (!id.IsEmpty()) mRegistry.emplace(id, ElementEntry{element, nullptr});
  }
}

// Returns the object for an id, making it when none is stored. An unknown id is logged as an error
// and gives null; a library without a maker gives null silently.
KFbxObject* KFbxColladaReader::LookUp(ELibrary library, const KString& id) {
  const Library& record = kColladaLibraries[library];
  auto found = mRegistry.find(id);
  if (found == mRegistry.end()) {
    KString text("No <");
    text += record.elementTag;
    text += "> element with ID ";
    text += KColladaQuoted(id);
    text += " exists.";
    LogError(text);
    return nullptr;
  }
  if (found->second.object) return found->second.object;
  if (!record.make) return nullptr;
  xmlNode* element = found->second.element;
  KFbxObject* object = (this->*record.make)(element);
  // The map may have changed meanwhile: look the entry up again.
  if (library != eNodes) mRegistry[id].object = object;
  return object;
}

// The factor takes values from the element's own unit to the document's. An element that states no
// unit is taken to use the document's already, hence 1.
double KFbxColladaReader::GetUnitFactor(const xmlNode* element) const {
  const xmlNode* unit = KColladaFindChild(KColladaFindChild(element, "asset"), "unit");
  if (!unit) return 1.0;
  KFbxUnitScale own;
  KColladaGetUnitScale(own, unit);
  return own.GetConversionFactorTo(mDocumentUnit);
}

void KFbxColladaReader::LogError(const KString& text) {
  KString message("ERROR: ");
  message += text;
  // The set holds the full text with its prefix, so a repeated error stops here, before it reaches
  // the list, the notice or the warning text.
  if (!mMessageSet.insert(message).second) return;
  mMessages.push_back(message);
  KFbxRaiseNotice(GetManager(), eKFbxNoticeFileIONotification, message.Text());
  KString& warnings = GetWarningTextObject();
  warnings += message;
  // Some texts, such as the parse failure, already end in a line break; a second one would leave a
  // blank line.
  if (message.GetLen() == 0 || message.GetChar(message.GetLen() - 1) != '\n') warnings += "\n";
}

void KFbxColladaReader::LogWarning(const KString& text) {
  KString message("Warning: ");
  message += text;
  if (!mMessageSet.insert(message).second) return;
  mMessages.push_back(message);
  KFbxRaiseNotice(GetManager(), eKFbxNoticeFileIONotification, message.Text());
  KString& warnings = GetWarningTextObject();
  warnings += message;
  warnings += "\n";
}

// Gives the path up to its last separator, without it: models/car.dae becomes models. A backslash
// is looked for only when there is no forward slash.
KString KFbxColladaReader::GetDocumentDirectory() const {
  const char* name = mFileName.Text();
  const char* slash = std::strrchr(name, '/');
  if (!slash) slash = std::strrchr(name, '\\');
  return slash ? KString(name, int(slash - name)) : mFileName;
}

// ---- Animation binding --------------------------------------------------------------

KFbxAnimLayer* KFbxColladaReader::GetAnimationLayer(const KString& animationId) {
  // A stack and its layer are made together, and only once an animation asks for them, so a clip
  // whose animations are never bound adds no stack to the scene.
  auto make = [this](const KString& stackName) -> KFbxAnimLayer* {
    KFbxAnimStack* stack = KFbxAnimStack::Create(mScene, stackName.Text());
    KFbxAnimLayer* layer = stack ? KFbxAnimLayer::Create(mScene, "Layer0") : nullptr;
    if (layer) stack->AddMember(layer);
    return layer;
  };
  // The first clip that lists the animation gets it, even when later clips list it too. Animations
  // that no clip lists share one default stack.
  for (Clip& clip : mClips)
    if (clip.animations.count(animationId)) {
      if (!clip.layer) clip.layer = make(clip.id);
      return clip.layer;
    }
  if (!mDefaultLayer) mDefaultLayer = make("Take 001");
  return mDefaultLayer;
}

bool KFbxColladaReader::BindPropertyAnimation(KFbxProperty& property, const KString& target, const char* channel,
                                              double factor) {
  const auto found = mChannelIndex.find(target);
  if (found == mChannelIndex.end()) return false;
  for (xmlNode* animation : found->second) {
    KColladaAnimationSampler sampler;
    sampler.Read(animation, mSourceIndex);
    KFbxAnimLayer* layer = GetAnimationLayer(sampler.GetId());
    // The caller's factor and the animation's unit conversion multiply: a factor of 2 and a
    // conversion of 100 scale the values by 200. The scale starts afresh for each animation, as
    // each may state its own unit.
    double scale = factor;
    if (const KFbxUnitScale* unit = sampler.GetUnitScale()) scale *= unit->GetConversionFactorTo(mDocumentUnit);
    auto warn = [this](const KString& text) { LogWarning(text); };
    // With a stride of one, the values go to the curve of the channel passed in; with three, they
    // go to X, Y and Z and channel is not used. Any other stride ends the binding with false, and
    // later animations for this target are not read.
    const int stride = sampler.GetOutputStride();
    if (stride == 1) {
      sampler.ToCurve(KColladaGetChannelCurve(property, layer, channel, true), 0, scale, warn);
    } else if (stride == 3) {
      static const char* const kChannels[3] = {"X", "Y", "Z"};
      for (int c = 0; c < 3; ++c)
        sampler.ToCurve(KColladaGetChannelCurve(property, layer, kChannels[c], true), c, scale, warn);
    } else {
      return false;
    }
  }
  return true;
}

// Finds animations as BindPropertyAnimation does, but the sampler writes the node's transform
// curves itself, so there is no stride to choose by. The scale is the animation's unit conversion,
// or 1 when it states no unit.
bool KFbxColladaReader::BindMatrixAnimation(KFbxNode* node, const KString& target, const KFbxAffineMat44* first) {
  const auto found = mChannelIndex.find(target);
  if (found == mChannelIndex.end()) return false;
  for (xmlNode* animation : found->second) {
    KColladaAnimationSampler sampler;
    sampler.Read(animation, mSourceIndex);
    double scale = 1.0;
    if (const KFbxUnitScale* unit = sampler.GetUnitScale()) scale = unit->GetConversionFactorTo(mDocumentUnit);
    sampler.ToTransformCurves(node, GetAnimationLayer(sampler.GetId()), scale, first);
  }
  return true;
}

// ---- Registration ---------------------------------------------------------------------

namespace {
KFbxReader* KFbxCreateColladaReader(KFbxKitManager* manager, KFbxImporter*, int, int index) {
  return KFbxNew<KFbxColladaReader>(manager, index);
}
}  // namespace

// Hands over only the function that makes a reader; the reader itself is made when that function
// is called.
void KFbxColladaReaderInitialize() { KFbxSetBuiltInReaderCreate(eKFbxBuiltInColladaReader, &KFbxCreateColladaReader); }
