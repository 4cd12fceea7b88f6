// generated, do not edit: documents/scene/generate_elements.py

// The per-tag rules of the scene document reader: for each known tag, the
// parents under which it fills a typed list or slot, and the attributes it
// reads. Any other parent gets the typed element as a plain child.
#include "documents/scene/CdnmlParser.h"

#include "documents/scene/CdnmlDocument.h"
#include "documents/scene/generated/CdnmlElements.h"
#include "documents/scene/generated/CdnmlWords.h"

#include <array>

namespace zp {
inline namespace documents {

namespace {

using ReadRule = CxmlElement* (*)(CdnmlParser&, const CxmlStartTag&, CxmlElement*);

CxmlElement* ReadStringValue(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlStringValue* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeExif: x = static_cast<CdnmlExif*>(parent)->AddStringValue(); break;
      case kCdnmlTypePreferences: x = static_cast<CdnmlPreferences*>(parent)->AddStringValue(); break;
      case kCdnmlTypeExportPreferences: x = static_cast<CdnmlExportPreferences*>(parent)->AddStringValue(); break;
      default: x = new CdnmlStringValue; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlStringValue>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"n") x->SetName(CdnString(a.value));
    else if (a.name == u"v") x->SetValue(CdnString(a.value));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadRealValue(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlRealValue* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeExif: x = static_cast<CdnmlExif*>(parent)->AddRealValue(); break;
      case kCdnmlTypePreferences: x = static_cast<CdnmlPreferences*>(parent)->AddRealValue(); break;
      case kCdnmlTypeExportPreferences: x = static_cast<CdnmlExportPreferences*>(parent)->AddRealValue(); break;
      default: x = new CdnmlRealValue; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlRealValue>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"n") x->SetName(CdnString(a.value));
    else if (a.name == u"v") x->SetValue(p.ReadReal(a.value, u"v"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadIntegerValue(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlIntegerValue* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeExif: x = static_cast<CdnmlExif*>(parent)->AddIntegerValue(); break;
      case kCdnmlTypePreferences: x = static_cast<CdnmlPreferences*>(parent)->AddIntegerValue(); break;
      case kCdnmlTypeExportPreferences: x = static_cast<CdnmlExportPreferences*>(parent)->AddIntegerValue(); break;
      default: x = new CdnmlIntegerValue; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlIntegerValue>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"n") x->SetName(CdnString(a.value));
    else if (a.name == u"v") x->SetValue(static_cast<int>(p.ReadUnsigned(a.value, u"v")));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadBooleanValue(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlBooleanValue* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypePreferences: x = static_cast<CdnmlPreferences*>(parent)->AddBooleanValue(); break;
      case kCdnmlTypeExportPreferences: x = static_cast<CdnmlExportPreferences*>(parent)->AddBooleanValue(); break;
      default: x = new CdnmlBooleanValue; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlBooleanValue>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"n") x->SetName(CdnString(a.value));
    else if (a.name == u"v") x->SetValue(p.ReadBool(a.value, u"v"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadColorValue(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlColorValue* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypePreferences: x = static_cast<CdnmlPreferences*>(parent)->AddColorValue(); break;
      case kCdnmlTypeExportPreferences: x = static_cast<CdnmlExportPreferences*>(parent)->AddColorValue(); break;
      default: x = new CdnmlColorValue; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlColorValue>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"n") x->SetName(CdnString(a.value));
    else if (a.name == u"r") x->SetRed(static_cast<std::uint8_t>(p.ReadInt(a.value, u"r") & 0xFF));
    else if (a.name == u"g") x->SetGreen(static_cast<std::uint8_t>(p.ReadInt(a.value, u"g") & 0xFF));
    else if (a.name == u"b") x->SetBlue(static_cast<std::uint8_t>(p.ReadInt(a.value, u"b") & 0xFF));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadBinaryObject(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlBinaryObject* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypePreferences: x = static_cast<CdnmlPreferences*>(parent)->AddBinaryObject(); break;
      case kCdnmlTypeExportPreferences: x = static_cast<CdnmlExportPreferences*>(parent)->AddBinaryObject(); break;
      default: x = new CdnmlBinaryObject; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlBinaryObject>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"n") x->SetName(CdnString(a.value));
    else if (a.name == u"s") x->SetSize(p.ReadInt(a.value, u"s"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadSceneObject(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlSceneObject* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeSceneObject: x = static_cast<CdnmlSceneObject*>(parent)->AddSceneObject(); break;
      case kCdnmlTypeProject: x = static_cast<CdnmlProject*>(parent)->AddSceneObject(); break;
      default: x = new CdnmlSceneObject; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlSceneObject>();
    if (!x) return nullptr;
  }
  CdnmlDocument* doc = p.GetSceneDocument();
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"i") { const int id = p.ReadInt(a.value, u"i"); x->SetId(id); if (doc) doc->RegisterSceneObject(id, x); }
    else if (a.name == u"n") x->SetName(CdnString(a.value));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadTransform(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlTransform* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeSceneObject: x = static_cast<CdnmlSceneObject*>(parent)->AddTransform(); break;
      case kCdnmlTypeRuler: x = static_cast<CdnmlRuler*>(parent)->AddTransform(); break;
      default: x = new CdnmlTransform; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlTransform>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"t") x->SetType(p.ReadInt(a.value, u"t"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadMesh(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlMesh* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeSceneObject: x = static_cast<CdnmlSceneObject*>(parent)->AddMesh(); break;
      default: x = new CdnmlMesh; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlMesh>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"m") x->SetMode(p.ReadInt(a.value, u"m"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadFace(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlFace* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeMesh: x = static_cast<CdnmlMesh*>(parent)->AddFace(); break;
      default: x = new CdnmlFace; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlFace>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"v") p.ReadList(a.value, u"v", x->GetVertexIndexList());
    else if (a.name == u"n") p.ReadList(a.value, u"n", x->GetNormalIndexList());
    else if (a.name == u"t") p.ReadList(a.value, u"t", x->GetTextureIndexList());
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadSharpEdge(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlSharpEdge* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeMesh: x = static_cast<CdnmlMesh*>(parent)->AddSharpEdge(); break;
      default: x = new CdnmlSharpEdge; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlSharpEdge>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"v") p.ReadList(a.value, u"v", x->GetVertexIndexList());
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadMaterialGroup(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlMaterialGroup* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeMesh: x = static_cast<CdnmlMesh*>(parent)->AddMaterialGroup(); break;
      default: x = new CdnmlMaterialGroup; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlMaterialGroup>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"m") x->SetMaterialId(p.ReadInt(a.value, u"m"));
    else if (a.name == u"f") p.ReadMeshFaceList(a.value, u"f", x->GetFaceIndexList(), parent);
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadMaterial(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlMaterial* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeProject: x = static_cast<CdnmlProject*>(parent)->AddMaterial(); break;
      default: x = new CdnmlMaterial; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlMaterial>();
    if (!x) return nullptr;
  }
  CdnmlDocument* doc = p.GetSceneDocument();
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"i") { const int id = p.ReadInt(a.value, u"i"); x->SetId(id); if (doc) doc->RegisterMaterial(id, x); }
    else if (a.name == u"n") x->SetName(CdnString(a.value));
    else if (a.name == u"a") x->SetOpacity(p.ReadReal(a.value, u"a"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadRuler(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlRuler* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeProject: x = static_cast<CdnmlProject*>(parent)->AddRuler(); break;
      default: x = new CdnmlRuler; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlRuler>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"n") x->SetName(CdnString(a.value));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadShot(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlShot* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeProject: x = static_cast<CdnmlProject*>(parent)->AddShot(); break;
      default: x = new CdnmlShot; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlShot>();
    if (!x) return nullptr;
  }
  CdnmlDocument* doc = p.GetSceneDocument();
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"i") { const int id = p.ReadInt(a.value, u"i"); x->SetId(id); if (doc) doc->RegisterShot(id, x); }
    else if (a.name == u"n") x->SetName(CdnString(a.value));
    else if (a.name == u"ci") x->SetCameraInfoId(p.ReadInt(a.value, u"ci"));
    else if (a.name == u"w") x->SetWidth(p.ReadInt(a.value, u"w"));
    else if (a.name == u"h") x->SetHeight(p.ReadInt(a.value, u"h"));
    else if (a.name == u"vup") x->SetRotation(p.ReadWord(kCdnmlImageRotationWords, a.value, u"vup", 1));
    else if (a.name == u"z") x->SetZ(p.ReadReal(a.value, u"z"));
    else if (a.name == u"tf") x->SetTf(p.ReadBool(a.value, u"tf"));
    else if (a.name == u"row") x->SetRow(p.ReadReal(a.value, u"row"));
    else if (a.name == u"col") x->SetColumn(p.ReadReal(a.value, u"col"));
    else if (a.name == u"sync") x->SetSync(p.ReadBool(a.value, u"sync"));
    else if (a.name == u"tick") x->SetTick(p.ReadReal(a.value, u"tick"));
    else if (a.name == u"ref") x->SetRef(p.ReadBool(a.value, u"ref"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadCameraFrame(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlCameraFrame* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeShot: x = static_cast<CdnmlShot*>(parent)->AddCameraFrame(); break;
      case kCdnmlTypeAnimationPath: x = static_cast<CdnmlAnimationPath*>(parent)->AddCameraFrame(); break;
      case kCdnmlTypeMosaic: x = static_cast<CdnmlMosaic*>(parent)->AddCameraFrame(); break;
      case kCdnmlTypeRenderArea: x = static_cast<CdnmlRenderArea*>(parent)->AddCameraFrame(); break;
      case kCdnmlTypeProject: x = static_cast<CdnmlProject*>(parent)->AddCameraFrame(); break;
      case kCdnmlTypePreferences: x = static_cast<CdnmlPreferences*>(parent)->AddCameraFrame(); break;
      case kCdnmlTypeExportPreferences: x = static_cast<CdnmlExportPreferences*>(parent)->AddCameraFrame(); break;
      default: x = new CdnmlCameraFrame; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlCameraFrame>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"n") x->SetName(CdnString(a.value));
    else if (a.name == u"type") x->SetType(p.ReadWord(kCdnmlLensKindWords, a.value, u"type", 1));
    else if (a.name == u"t") x->SetTime(p.ReadInt(a.value, u"t"));
    else if (a.name == u"cf") x->SetValid(p.ReadBool(a.value, u"cf"));
    else if (a.name == u"fovx") x->SetFov(p.ReadReal(a.value, u"fovx"));
    else if (a.name == u"rd") x->SetRadialDistortion(p.ReadReal(a.value, u"rd"));
    else if (a.name == u"rd2") x->SetRadialDistortion2(p.ReadReal(a.value, u"rd2"));
    else if (a.name == u"rd3") x->SetRadialDistortion3(p.ReadReal(a.value, u"rd3"));
    else if (a.name == u"hd") x->SetHd(p.ReadReal(a.value, u"hd"));
    else if (a.name == u"pr") x->SetPixelRatio(p.ReadReal(a.value, u"pr"));
    else if (a.name == u"ppx") x->SetPrincipalPointX(p.ReadReal(a.value, u"ppx"));
    else if (a.name == u"ppy") x->SetPrincipalPointY(p.ReadReal(a.value, u"ppy"));
    else if (a.name == u"radius") x->SetRadius(p.ReadReal(a.value, u"radius"));
    else if (a.name == u"distoType") x->SetDistortionType(p.ReadWord(kCdnmlDistortionLawWords, a.value, u"distoType", 1));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadImagePlane(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlImagePlane* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeShot: x = static_cast<CdnmlShot*>(parent)->AddImagePlane(); break;
      default: x = new CdnmlImagePlane; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlImagePlane>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"k") x->SetKind(p.ReadWord(kCdnmlImageKindWords, a.value, u"k", 1));
    else if (a.name == u"img") x->SetImage(CdnString(a.value));
    else if (a.name == u"hash") x->SetHash(CdnString(a.value));
    else if (a.name == u"b") x->SetFirstFrame(p.ReadInt(a.value, u"b"));
    else if (a.name == u"e") x->SetLastFrame(p.ReadInt(a.value, u"e"));
    else if (a.name == u"s") x->SetStep(p.ReadInt(a.value, u"s"));
    else if (a.name == u"cf") x->SetCurrentFrame(static_cast<int>(p.ReadUnsigned(a.value, u"cf")));
    else if (a.name == u"im") x->SetInterlaceMode(p.ReadWord(kCdnmlInterlaceWords, a.value, u"im", 1));
    else if (a.name == u"g") x->SetG(p.ReadReal(a.value, u"g"));
    else if (a.name == u"d") x->SetD(p.ReadReal(a.value, u"d"));
    else if (a.name == u"eb") x->SetEb(p.ReadReal(a.value, u"eb"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadEqualizationFunction(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlEqualizationFunction* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeImagePlane: x = static_cast<CdnmlImagePlane*>(parent)->AddEqualization(); break;
      default: x = new CdnmlEqualizationFunction; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlEqualizationFunction>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"b") x->SetGain(p.ReadReal(a.value, u"b"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadPairEqualizationFunc(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlPairEqualizationFunc* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeEqualizationFunction: x = static_cast<CdnmlEqualizationFunction*>(parent)->AddPairFunction(); break;
      default: x = new CdnmlPairEqualizationFunc; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlPairEqualizationFunc>();
    if (!x) return nullptr;
  }
  CdnmlDocument* doc = p.GetSceneDocument();
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"i") { const int id = p.ReadInt(a.value, u"i"); x->SetId(id); if (doc) doc->RegisterPairEqualizationFunc(id, x); }
    else if (a.name == u"ml") x->SetLevel(p.ReadReal(a.value, u"ml"));
    else if (a.name == u"w") x->SetWidth(p.ReadInt(a.value, u"w"));
    else if (a.name == u"h") x->SetHeight(p.ReadInt(a.value, u"h"));
    else if (a.name == u"x") x->SetX(p.ReadReal(a.value, u"x"));
    else if (a.name == u"y") x->SetY(p.ReadReal(a.value, u"y"));
    else if (a.name == u"dx") x->SetDx(p.ReadReal(a.value, u"dx"));
    else if (a.name == u"dy") x->SetDy(p.ReadReal(a.value, u"dy"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadLocator(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlLocator* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeSceneObject: x = static_cast<CdnmlSceneObject*>(parent)->AddLocator(); break;
      case kCdnmlTypeCalibrationSystem: x = static_cast<CdnmlCalibrationSystem*>(parent)->AddLocator(); break;
      case kCdnmlTypeProject: x = static_cast<CdnmlProject*>(parent)->AddLocator(); break;
      default: x = new CdnmlLocator; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlLocator>();
    if (!x) return nullptr;
  }
  CdnmlDocument* doc = p.GetSceneDocument();
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"i") { const int id = p.ReadInt(a.value, u"i"); x->SetId(id); if (doc) doc->RegisterLocator(id, x); }
    else if (a.name == u"n") x->SetName(CdnString(a.value));
    else if (a.name == u"u") x->SetKind(p.ReadWord(kCdnmlLocatorKindWords, a.value, u"u", 3));
    else if (a.name == u"a") x->SetAutomatic(p.ReadBool(a.value, u"a"));
    else if (a.name == u"d") x->SetD(p.ReadBool(a.value, u"d"));
    else if (a.name == u"s") x->SetS(p.ReadReal(a.value, u"s"));
    else if (a.name == u"v") p.ReadList(a.value, u"v", x->GetShotIdList());
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadReferenceSystem(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlReferenceSystem* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeProject: x = static_cast<CdnmlProject*>(parent)->AddReferenceSystem(); break;
      default: x = new CdnmlReferenceSystem; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlReferenceSystem>();
    if (!x) return nullptr;
  }
  CdnmlDocument* doc = p.GetSceneDocument();
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"i") { const int id = p.ReadInt(a.value, u"i"); x->SetId(id); if (doc) doc->RegisterReferenceSystem(id, x); }
    else if (a.name == u"n") x->SetName(CdnString(a.value));
    else if (a.name == u"l0") x->SetOrigin(p.ReadInt(a.value, u"l0"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadCalibrationSystem(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlCalibrationSystem* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeProject: x = static_cast<CdnmlProject*>(parent)->AddCalibrationSystem(); break;
      default: x = new CdnmlCalibrationSystem; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlCalibrationSystem>();
    if (!x) return nullptr;
  }
  CdnmlDocument* doc = p.GetSceneDocument();
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"i") { const int id = p.ReadInt(a.value, u"i"); x->SetId(id); if (doc) doc->RegisterCalibrationSystem(id, x); }
    else if (a.name == u"n") x->SetName(CdnString(a.value));
    else if (a.name == u"l0") x->SetOrigin(p.ReadInt(a.value, u"l0"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadReferenceAxis(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlReferenceAxis* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeReferenceSystem: x = static_cast<CdnmlReferenceSystem*>(parent)->AddReferenceAxis(); break;
      case kCdnmlTypeCalibrationSystem: x = static_cast<CdnmlCalibrationSystem*>(parent)->AddReferenceAxis(); break;
      default: x = new CdnmlReferenceAxis; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlReferenceAxis>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"a") x->SetAxis(p.ReadWord(kCdnmlAxisWords, a.value, u"a", 0));
    else if (a.name == u"l1") x->SetLocator1(p.ReadInt(a.value, u"l1"));
    else if (a.name == u"l2") x->SetLocator2(p.ReadInt(a.value, u"l2"));
    else if (a.name == u"l3") x->SetLocator3(p.ReadInt(a.value, u"l3"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadReferenceDistance(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlReferenceDistance* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeReferenceSystem: x = static_cast<CdnmlReferenceSystem*>(parent)->AddReferenceDistance(); break;
      case kCdnmlTypeCalibrationSystem: x = static_cast<CdnmlCalibrationSystem*>(parent)->AddReferenceDistance(); break;
      default: x = new CdnmlReferenceDistance; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlReferenceDistance>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"d") x->SetDistance(p.ReadReal(a.value, u"d"));
    else if (a.name == u"l1") x->SetLocator1(p.ReadInt(a.value, u"l1"));
    else if (a.name == u"l2") x->SetLocator2(p.ReadInt(a.value, u"l2"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadAnimationPath(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlAnimationPath* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeProject: x = static_cast<CdnmlProject*>(parent)->AddAnimationPath(); break;
      default: x = new CdnmlAnimationPath; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlAnimationPath>();
    if (!x) return nullptr;
  }
  CdnmlDocument* doc = p.GetSceneDocument();
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"i") { const int id = p.ReadInt(a.value, u"i"); x->SetId(id); if (doc) doc->RegisterAnimationPath(id, x); }
    else if (a.name == u"n") x->SetName(CdnString(a.value));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadTranslation(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlTranslation* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeTransform: x = static_cast<CdnmlTransform*>(parent)->AddTranslation(); break;
      case kCdnmlTypeCameraFrame: x = static_cast<CdnmlCameraFrame*>(parent)->AddTranslation(); break;
      default: x = new CdnmlTranslation; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlTranslation>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"x") x->SetX(p.ReadReal(a.value, u"x"));
    else if (a.name == u"y") x->SetY(p.ReadReal(a.value, u"y"));
    else if (a.name == u"z") x->SetZ(p.ReadReal(a.value, u"z"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadRotation(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlRotation* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeTransform: x = static_cast<CdnmlTransform*>(parent)->AddRotation(); break;
      case kCdnmlTypeCameraFrame: x = static_cast<CdnmlCameraFrame*>(parent)->AddRotation(); break;
      case kCdnmlTypeHorizon: x = static_cast<CdnmlHorizon*>(parent)->AddRotation(); break;
      default: x = new CdnmlRotation; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlRotation>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"x") x->SetX(p.ReadReal(a.value, u"x"));
    else if (a.name == u"y") x->SetY(p.ReadReal(a.value, u"y"));
    else if (a.name == u"z") x->SetZ(p.ReadReal(a.value, u"z"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadScaling(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlScaling* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeTransform: x = static_cast<CdnmlTransform*>(parent)->AddScaling(); break;
      default: x = new CdnmlScaling; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlScaling>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"x") x->SetX(p.ReadReal(a.value, u"x"));
    else if (a.name == u"y") x->SetY(p.ReadReal(a.value, u"y"));
    else if (a.name == u"z") x->SetZ(p.ReadReal(a.value, u"z"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadRotationPivot(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlRotationPivot* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeTransform: x = static_cast<CdnmlTransform*>(parent)->AddRotationPivot(); break;
      default: x = new CdnmlRotationPivot; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlRotationPivot>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"x") x->SetX(p.ReadReal(a.value, u"x"));
    else if (a.name == u"y") x->SetY(p.ReadReal(a.value, u"y"));
    else if (a.name == u"z") x->SetZ(p.ReadReal(a.value, u"z"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadRotationCompensation(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlRotationCompensation* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeTransform: x = static_cast<CdnmlTransform*>(parent)->AddRotationCompensation(); break;
      default: x = new CdnmlRotationCompensation; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlRotationCompensation>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"x") x->SetX(p.ReadReal(a.value, u"x"));
    else if (a.name == u"y") x->SetY(p.ReadReal(a.value, u"y"));
    else if (a.name == u"z") x->SetZ(p.ReadReal(a.value, u"z"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadRotationAxis(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlRotationAxis* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeTransform: x = static_cast<CdnmlTransform*>(parent)->AddRotationAxis(); break;
      default: x = new CdnmlRotationAxis; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlRotationAxis>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"x") x->SetX(p.ReadReal(a.value, u"x"));
    else if (a.name == u"y") x->SetY(p.ReadReal(a.value, u"y"));
    else if (a.name == u"z") x->SetZ(p.ReadReal(a.value, u"z"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadScalingPivot(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlScalingPivot* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeTransform: x = static_cast<CdnmlTransform*>(parent)->AddScalingPivot(); break;
      default: x = new CdnmlScalingPivot; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlScalingPivot>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"x") x->SetX(p.ReadReal(a.value, u"x"));
    else if (a.name == u"y") x->SetY(p.ReadReal(a.value, u"y"));
    else if (a.name == u"z") x->SetZ(p.ReadReal(a.value, u"z"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadScalingCompensation(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlScalingCompensation* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeTransform: x = static_cast<CdnmlTransform*>(parent)->AddScalingCompensation(); break;
      default: x = new CdnmlScalingCompensation; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlScalingCompensation>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"x") x->SetX(p.ReadReal(a.value, u"x"));
    else if (a.name == u"y") x->SetY(p.ReadReal(a.value, u"y"));
    else if (a.name == u"z") x->SetZ(p.ReadReal(a.value, u"z"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadPosition(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlPosition* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeLocator: x = static_cast<CdnmlLocator*>(parent)->AddPosition(); break;
      case kCdnmlTypeCameraConstraint: x = static_cast<CdnmlCameraConstraint*>(parent)->AddPosition(); break;
      case kCdnmlTypePointRelation: x = static_cast<CdnmlPointRelation*>(parent)->AddPosition(); break;
      default: x = new CdnmlPosition; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlPosition>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"t") x->SetT(p.ReadInt(a.value, u"t"));
    else if (a.name == u"x") x->SetX(p.ReadReal(a.value, u"x"));
    else if (a.name == u"y") x->SetY(p.ReadReal(a.value, u"y"));
    else if (a.name == u"z") x->SetZ(p.ReadReal(a.value, u"z"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadRectangle(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlRectangle* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeTrackingPattern: x = static_cast<CdnmlTrackingPattern*>(parent)->AddRectangle(); break;
      case kCdnmlTypeTrackingArea: x = static_cast<CdnmlTrackingArea*>(parent)->AddRectangle(); break;
      case kCdnmlTypeRenderArea: x = static_cast<CdnmlRenderArea*>(parent)->AddRectangle(); break;
      default: x = new CdnmlRectangle; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlRectangle>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"l") x->SetLeft(p.ReadReal(a.value, u"l"));
    else if (a.name == u"r") x->SetRight(p.ReadReal(a.value, u"r"));
    else if (a.name == u"t") x->SetTop(p.ReadReal(a.value, u"t"));
    else if (a.name == u"b") x->SetBottom(p.ReadReal(a.value, u"b"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadVertex(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlVertex* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeMesh: x = static_cast<CdnmlMesh*>(parent)->AddVertex(); break;
      case kCdnmlTypeRuler: x = static_cast<CdnmlRuler*>(parent)->AddVertex(); break;
      case kCdnmlTypeLine: x = static_cast<CdnmlLine*>(parent)->AddVertex(); break;
      case kCdnmlTypeContourMask: x = static_cast<CdnmlContourMask*>(parent)->AddVertex(); break;
      default: x = new CdnmlVertex; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlVertex>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"x") x->SetX(p.ReadReal(a.value, u"x"));
    else if (a.name == u"y") x->SetY(p.ReadReal(a.value, u"y"));
    else if (a.name == u"z") x->SetZ(p.ReadReal(a.value, u"z"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadNormal(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlNormal* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeMesh: x = static_cast<CdnmlMesh*>(parent)->AddNormal(); break;
      default: x = new CdnmlNormal; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlNormal>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"x") x->SetX(p.ReadReal(a.value, u"x"));
    else if (a.name == u"y") x->SetY(p.ReadReal(a.value, u"y"));
    else if (a.name == u"z") x->SetZ(p.ReadReal(a.value, u"z"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadTextureCoordinate(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlTextureCoordinate* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeMesh: x = static_cast<CdnmlMesh*>(parent)->AddTextureCoordinate(); break;
      default: x = new CdnmlTextureCoordinate; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlTextureCoordinate>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"u") x->SetU(p.ReadReal(a.value, u"u"));
    else if (a.name == u"v") x->SetV(p.ReadReal(a.value, u"v"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadColor(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlColor* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeMaterial: x = static_cast<CdnmlMaterial*>(parent)->AddColor(); break;
      case kCdnmlTypeLocator: x = static_cast<CdnmlLocator*>(parent)->AddColor(); break;
      default: x = new CdnmlColor; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlColor>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"r") x->SetRed(static_cast<std::uint8_t>(p.ReadInt(a.value, u"r") & 0xFF));
    else if (a.name == u"g") x->SetGreen(static_cast<std::uint8_t>(p.ReadInt(a.value, u"g") & 0xFF));
    else if (a.name == u"b") x->SetBlue(static_cast<std::uint8_t>(p.ReadInt(a.value, u"b") & 0xFF));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadTextureMap(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlTextureMap* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeMaterial: x = static_cast<CdnmlMaterial*>(parent)->AddTextureMap(); break;
      default: x = new CdnmlTextureMap; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlTextureMap>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"img") x->SetImage(CdnString(a.value));
    else if (a.name == u"sl") p.ReadList(a.value, u"sl", x->GetShotIdList());
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadMappingGroup(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlMappingGroup* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeProject: x = static_cast<CdnmlProject*>(parent)->AddMappingGroup(); break;
      default: x = new CdnmlMappingGroup; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlMappingGroup>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"n") x->SetName(CdnString(a.value));
    else if (a.name == u"m") x->SetMaterialId(p.ReadInt(a.value, u"m"));
    else if (a.name == u"du") x->SetDu(p.ReadReal(a.value, u"du"));
    else if (a.name == u"dv") x->SetDv(p.ReadReal(a.value, u"dv"));
    else if (a.name == u"s") x->SetFlag(p.ReadBool(a.value, u"s"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadFaceGroup(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlFaceGroup* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeMappingGroup: x = static_cast<CdnmlMappingGroup*>(parent)->AddFaceGroup(); break;
      default: x = new CdnmlFaceGroup; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlFaceGroup>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"o") x->SetObject(p.ReadInt(a.value, u"o"));
    else if (a.name == u"f") p.ReadList(a.value, u"f", x->GetFaceIndexList());
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadCompactMesh(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlCompactMesh* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeSceneObject: x = static_cast<CdnmlSceneObject*>(parent)->AddCompactMesh(); break;
      default: x = new CdnmlCompactMesh; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlCompactMesh>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"xrefid") x->SetXrefId(CdnString(a.value));
    else if (a.name == u"q") x->SetQ(p.ReadInt(a.value, u"q"));
    else if (a.name == u"b") x->SetB(CdnString(a.value));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadCameraInfo(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlCameraInfo* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeMosaic: x = static_cast<CdnmlMosaic*>(parent)->AddCameraInfo(); break;
      case kCdnmlTypeProject: x = static_cast<CdnmlProject*>(parent)->AddCameraInfo(); break;
      default: x = new CdnmlCameraInfo; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlCameraInfo>();
    if (!x) return nullptr;
  }
  CdnmlDocument* doc = p.GetSceneDocument();
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"i") { const int id = p.ReadInt(a.value, u"i"); x->SetId(id); if (doc) doc->RegisterCameraInfo(id, x); }
    else if (a.name == u"n") x->SetName(CdnString(a.value));
    else if (a.name == u"type") x->SetType(p.ReadWord(kCdnmlLensKindWords, a.value, u"type", 1));
    else if (a.name == u"sw") x->SetWidth(p.ReadInt(a.value, u"sw"));
    else if (a.name == u"sh") x->SetHeight(p.ReadInt(a.value, u"sh"));
    else if (a.name == u"fbs") x->SetFilmBackStatus(p.ReadWord(kCdnmlStatusWords, a.value, u"fbs", 0));
    else if (a.name == u"fbw") x->SetFilmBackWidth(p.ReadReal(a.value, u"fbw"));
    else if (a.name == u"fbh") x->SetFilmBackHeight(p.ReadReal(a.value, u"fbh"));
    else if (a.name == u"ufb") x->SetFilmBackUnit(p.ReadWord(kCdnmlFilmBackUnitWords, a.value, u"ufb", 1));
    else if (a.name == u"fovs") x->SetFovStatus(p.ReadWord(kCdnmlStatusWords, a.value, u"fovs", 0));
    else if (a.name == u"fovx") x->SetFov(p.ReadReal(a.value, u"fovx"));
    else if (a.name == u"ds") x->SetDistortionStatus(p.ReadWord(kCdnmlStatusWords, a.value, u"ds", 0));
    else if (a.name == u"rd") x->SetRadialDistortion(p.ReadReal(a.value, u"rd"));
    else if (a.name == u"rd2") x->SetRadialDistortion2(p.ReadReal(a.value, u"rd2"));
    else if (a.name == u"rd3") x->SetRadialDistortion3(p.ReadReal(a.value, u"rd3"));
    else if (a.name == u"rstatus") x->SetRadiusStatus(p.ReadWord(kCdnmlStatusWords, a.value, u"rstatus", 0));
    else if (a.name == u"radius") x->SetRadius(p.ReadReal(a.value, u"radius"));
    else if (a.name == u"hd") x->SetHd(p.ReadReal(a.value, u"hd"));
    else if (a.name == u"pps") x->SetPrincipalPointStatus(p.ReadWord(kCdnmlStatusWords, a.value, u"pps", 0));
    else if (a.name == u"ppx") x->SetPrincipalPointX(p.ReadReal(a.value, u"ppx"));
    else if (a.name == u"ppy") x->SetPrincipalPointY(p.ReadReal(a.value, u"ppy"));
    else if (a.name == u"a") x->SetPixelRatio(p.ReadReal(a.value, u"a"));
    else if (a.name == u"distoType") x->SetDistortionType(p.ReadWord(kCdnmlDistortionLawWords, a.value, u"distoType", 1));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadCameraResponse(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlCameraResponse* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeCameraInfo: x = static_cast<CdnmlCameraInfo*>(parent)->AddCameraResponse(); break;
      default: x = new CdnmlCameraResponse; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlCameraResponse>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadCameraDistortion(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlCameraDistortion* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeCameraInfo: x = static_cast<CdnmlCameraInfo*>(parent)->AddCameraDistortion(); break;
      default: x = new CdnmlCameraDistortion; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlCameraDistortion>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadFunc(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlFunc* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeCameraResponse: x = static_cast<CdnmlCameraResponse*>(parent)->AddFunc(); break;
      case kCdnmlTypeCameraDistortion: x = static_cast<CdnmlCameraDistortion*>(parent)->AddFunc(); break;
      default: x = new CdnmlFunc; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlFunc>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"dim") x->SetDimension(p.ReadInt(a.value, u"dim"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadLookupTable(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlLookupTable* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypePairEqualizationFunc: x = static_cast<CdnmlPairEqualizationFunc*>(parent)->AddLookupTable(); break;
      default: x = new CdnmlLookupTable; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlLookupTable>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"c") x->SetChannel(p.ReadWord(kCdnmlLutChannelWords, a.value, u"c", 1));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadExif(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlExif* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeImagePlane: x = static_cast<CdnmlImagePlane*>(parent)->AddExif(); break;
      default: x = new CdnmlExif; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlExif>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"t") x->SetFrame(p.ReadInt(a.value, u"t"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadImageFrame(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlImageFrame* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeImagePlane: x = static_cast<CdnmlImagePlane*>(parent)->AddImageFrame(); break;
      default: x = new CdnmlImageFrame; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlImageFrame>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"t") x->SetFrame(p.ReadInt(a.value, u"t"));
    else if (a.name == u"f") x->SetFace(p.ReadWord(kCdnmlCubeFaceWords, a.value, u"f", 1));
    else if (a.name == u"rl") x->SetRl(p.ReadInt(a.value, u"rl"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadMarker(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlMarker* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeImageFrame: x = static_cast<CdnmlImageFrame*>(parent)->AddMarker(); break;
      default: x = new CdnmlMarker; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlMarker>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"i") x->SetLocatorId(p.ReadInt(a.value, u"i"));
    else if (a.name == u"k") x->SetKind(p.ReadWord(kCdnmlMarkerKindWords, a.value, u"k", 6));
    else if (a.name == u"x") x->SetX(p.ReadReal(a.value, u"x"));
    else if (a.name == u"y") x->SetY(p.ReadReal(a.value, u"y"));
    else if (a.name == u"z") x->SetZ(p.ReadReal(a.value, u"z"));
    else if (a.name == u"t") x->SetDimension(p.ReadWord(kCdnmlMarkerDimensionWords, a.value, u"t", 1));
    else if (a.name == u"re") x->SetRe(p.ReadReal(a.value, u"re"));
    else if (a.name == u"tt") x->SetTt(p.ReadReal(a.value, u"tt"));
    else if (a.name == u"tm") x->SetTrackingMode(p.ReadWord(kCdnmlTrackingModeWords, a.value, u"tm", 1));
    else if (a.name == u"cf") x->SetCf(p.ReadBool(a.value, u"cf"));
    else if (a.name == u"cs") x->SetCs(p.ReadReal(a.value, u"cs"));
    else if (a.name == u"sc") x->SetSc(p.ReadReal(a.value, u"sc"));
    else if (a.name == u"ls") x->SetLs(p.ReadUnsigned(a.value, u"ls"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadTrackingPattern(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlTrackingPattern* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeMarker: x = static_cast<CdnmlMarker*>(parent)->AddTrackingPattern(); break;
      default: x = new CdnmlTrackingPattern; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlTrackingPattern>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"o") x->SetOption(p.ReadInt(a.value, u"o"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadTrackingArea(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlTrackingArea* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeMarker: x = static_cast<CdnmlMarker*>(parent)->AddTrackingArea(); break;
      default: x = new CdnmlTrackingArea; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlTrackingArea>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"o") x->SetOption(p.ReadInt(a.value, u"o"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadCameraConstraint(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlCameraConstraint* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeCameraInfo: x = static_cast<CdnmlCameraInfo*>(parent)->AddCameraConstraint(); break;
      case kCdnmlTypeProject: x = static_cast<CdnmlProject*>(parent)->AddCameraConstraint(); break;
      default: x = new CdnmlCameraConstraint; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlCameraConstraint>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"n") x->SetName(CdnString(a.value));
    else if (a.name == u"k") x->SetKind(p.ReadWord(kCdnmlConstraintKindWords, a.value, u"k", 1));
    else if (a.name == u"is") x->SetState(p.ReadWord(kCdnmlConstraintStateWords, a.value, u"is", 1));
    else if (a.name == u"fovx") x->SetFov(p.ReadReal(a.value, u"fovx"));
    else if (a.name == u"a") x->SetAxis(p.ReadWord(kCdnmlAxisWords, a.value, u"a", 0));
    else if (a.name == u"ef") x->SetEf(p.ReadBool(a.value, u"ef"));
    else if (a.name == u"ux") x->SetUx(p.ReadReal(a.value, u"ux"));
    else if (a.name == u"uy") x->SetUy(p.ReadReal(a.value, u"uy"));
    else if (a.name == u"uz") x->SetUz(p.ReadReal(a.value, u"uz"));
    else if (a.name == u"camid") x->SetCameraId(p.ReadInt(a.value, u"camid"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadPointRelation(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlPointRelation* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeProject: x = static_cast<CdnmlProject*>(parent)->AddPointRelation(); break;
      default: x = new CdnmlPointRelation; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlPointRelation>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"n") x->SetName(CdnString(a.value));
    else if (a.name == u"rs") x->SetRs(p.ReadInt(a.value, u"rs"));
    else if (a.name == u"t") x->SetKind(p.ReadWord(kCdnmlRelationKindWords, a.value, u"t", 0));
    else if (a.name == u"is") x->SetState(p.ReadWord(kCdnmlConstraintStateWords, a.value, u"is", 1));
    else if (a.name == u"v") x->SetValue(p.ReadReal(a.value, u"v"));
    else if (a.name == u"ll") p.ReadList(a.value, u"ll", x->GetLocatorIdList());
    else if (a.name == u"ef") x->SetEf(p.ReadBool(a.value, u"ef"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadLine(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlLine* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeSceneObject: x = static_cast<CdnmlSceneObject*>(parent)->AddLine(); break;
      default: x = new CdnmlLine; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlLine>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadContourMask(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlContourMask* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeImageFrame: x = static_cast<CdnmlImageFrame*>(parent)->AddContourMask(); break;
      case kCdnmlTypeHotSpot: x = static_cast<CdnmlHotSpot*>(parent)->AddContourMask(); break;
      default: x = new CdnmlContourMask; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlContourMask>();
    if (!x) return nullptr;
  }
  CdnmlDocument* doc = p.GetSceneDocument();
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"i") { const int id = p.ReadInt(a.value, u"i"); x->SetId(id); if (doc) doc->RegisterContourMask(id, x); }
    else if (a.name == u"n") x->SetName(CdnString(a.value));
    else if (a.name == u"t") x->SetSpace(p.ReadWord(kCdnmlContourSpaceWords, a.value, u"t", 0));
    else if (a.name == u"v") x->SetV(p.ReadBool(a.value, u"v"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadMaskPlane(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlMaskPlane* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeShot: x = static_cast<CdnmlShot*>(parent)->AddMaskPlane(); break;
      default: x = new CdnmlMaskPlane; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlMaskPlane>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"img") x->SetImage(CdnString(a.value));
    else if (a.name == u"b") x->SetFirstFrame(p.ReadInt(a.value, u"b"));
    else if (a.name == u"e") x->SetLastFrame(p.ReadInt(a.value, u"e"));
    else if (a.name == u"s") x->SetStep(p.ReadInt(a.value, u"s"));
    else if (a.name == u"im") x->SetInterlaceMode(p.ReadWord(kCdnmlInterlaceWords, a.value, u"im", 1));
    else if (a.name == u"v") x->SetV(p.ReadBool(a.value, u"v"));
    else if (a.name == u"c") x->SetChannel(p.ReadWord(kCdnmlMaskChannelWords, a.value, u"c", 2));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadTimeRange(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlTimeRange* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeShot: x = static_cast<CdnmlShot*>(parent)->AddTimeRange(); break;
      case kCdnmlTypeCameraConstraint: x = static_cast<CdnmlCameraConstraint*>(parent)->AddTimeRange(); break;
      case kCdnmlTypeProject: x = static_cast<CdnmlProject*>(parent)->AddTimeRange(); break;
      default: x = new CdnmlTimeRange; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlTimeRange>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"t") x->SetStart(p.ReadUnsigned(a.value, u"t"));
    else if (a.name == u"d") x->SetDuration(p.ReadUnsigned(a.value, u"d"));
    else if (a.name == u"f") x->SetRate(p.ReadReal(a.value, u"f"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadMosaic(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlMosaic* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeProject: x = static_cast<CdnmlProject*>(parent)->AddMosaic(); break;
      default: x = new CdnmlMosaic; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlMosaic>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"n") x->SetName(CdnString(a.value));
    else if (a.name == u"ci") x->SetCi(p.ReadInt(a.value, u"ci"));
    else if (a.name == u"sl") p.ReadList(a.value, u"sl", x->GetShotIdList());
    else if (a.name == u"gcu") x->SetUpperCorrection(p.ReadReal(a.value, u"gcu"));
    else if (a.name == u"gcl") x->SetLowerCorrection(p.ReadReal(a.value, u"gcl"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadStitching(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlStitching* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeMosaic: x = static_cast<CdnmlMosaic*>(parent)->AddStitching(); break;
      default: x = new CdnmlStitching; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlStitching>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"s1") x->SetShot1(p.ReadInt(a.value, u"s1"));
    else if (a.name == u"s2") x->SetShot2(p.ReadInt(a.value, u"s2"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadPanorama(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlPanorama* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeMosaic: x = static_cast<CdnmlMosaic*>(parent)->AddPanorama(); break;
      default: x = new CdnmlPanorama; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlPanorama>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"pf") x->SetFormat(p.ReadWord(kCdnmlPanoramaFormatWords, a.value, u"pf", 9));
    else if (a.name == u"if") x->SetImageFormat(p.ReadWord(kCdnmlImageFormatWords, a.value, u"if", 1));
    else if (a.name == u"sf") x->SetLevel(p.ReadWord(kCdnmlLevelWords, a.value, u"sf", 1));
    else if (a.name == u"rm") x->SetRenderingMode(p.ReadWord(kCdnmlRenderingModeWords, a.value, u"rm", 3));
    else if (a.name == u"int") x->SetInterpolation(p.ReadWord(kCdnmlInterpolationWords, a.value, u"int", 2));
    else if (a.name == u"path") x->SetPath(CdnString(a.value));
    else if (a.name == u"fx") x->SetFx(p.ReadBool(a.value, u"fx"));
    else if (a.name == u"vw") x->SetViewportWidth(p.ReadInt(a.value, u"vw"));
    else if (a.name == u"vh") x->SetViewportHeight(p.ReadInt(a.value, u"vh"));
    else if (a.name == u"cx") x->SetNaming(p.ReadWord(kCdnmlNamingWords, a.value, u"cx", 2));
    else if (a.name == u"w") x->SetWidth(p.ReadInt(a.value, u"w"));
    else if (a.name == u"h") x->SetHeight(p.ReadInt(a.value, u"h"));
    else if (a.name == u"br") x->SetBr(p.ReadBool(a.value, u"br"));
    else if (a.name == u"ac") x->SetAc(p.ReadBool(a.value, u"ac"));
    else if (a.name == u"cam") x->SetCam(p.ReadBool(a.value, u"cam"));
    else if (a.name == u"usedefinedviewport") x->SetUseDefinedViewport(p.ReadBool(a.value, u"usedefinedviewport"));
    else if (a.name == u"renderorder") x->SetRenderOrder(p.ReadBool(a.value, u"renderorder"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadRenderArea(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlRenderArea* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeMosaic: x = static_cast<CdnmlMosaic*>(parent)->AddRenderArea(); break;
      default: x = new CdnmlRenderArea; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlRenderArea>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"w") x->SetWidth(p.ReadInt(a.value, u"w"));
    else if (a.name == u"h") x->SetHeight(p.ReadInt(a.value, u"h"));
    else if (a.name == u"k") x->SetProjection(p.ReadWord(kCdnmlProjectionWords, a.value, u"k", 1));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadHotSpot(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlHotSpot* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeMosaic: x = static_cast<CdnmlMosaic*>(parent)->AddHotSpot(); break;
      default: x = new CdnmlHotSpot; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlHotSpot>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"d") x->SetName(CdnString(a.value));
    else if (a.name == u"tg") x->SetTarget(p.ReadWord(kCdnmlHotSpotTargetWords, a.value, u"tg", 1));
    else if (a.name == u"tn") x->SetTargetName(CdnString(a.value));
    else if (a.name == u"qt") x->SetHasView(p.ReadBool(a.value, u"qt"));
    else if (a.name == u"c") x->SetC(p.ReadBool(a.value, u"c"));
    else if (a.name == u"p") x->SetPan(p.ReadReal(a.value, u"p"));
    else if (a.name == u"t") x->SetTilt(p.ReadReal(a.value, u"t"));
    else if (a.name == u"f") x->SetFov(p.ReadReal(a.value, u"f"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadURLAddress(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlURLAddress* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeHotSpot: x = static_cast<CdnmlHotSpot*>(parent)->AddURLAddress(); break;
      default: x = new CdnmlURLAddress; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlURLAddress>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"t") x->SetKind(p.ReadWord(kCdnmlUrlKindWords, a.value, u"t", 0));
    else if (a.name == u"a") x->SetAddress(CdnString(a.value));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadHorizon(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlHorizon* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeMosaic: x = static_cast<CdnmlMosaic*>(parent)->AddHorizon(); break;
      default: x = new CdnmlHorizon; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlHorizon>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"ef") x->SetEf(p.ReadBool(a.value, u"ef"));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadXref(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlXref* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeProject: x = static_cast<CdnmlProject*>(parent)->AddXref(); break;
      default: x = new CdnmlXref; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlXref>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"url") x->SetUrl(CdnString(a.value));
    else if (a.name == u"t") x->SetKind(p.ReadWord(kCdnmlXrefKindWords, a.value, u"t", 0));
    else if (a.name == u"id") x->SetXrefId(CdnString(a.value));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadProject(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlProject* x = nullptr;
  if (parent) {
    x = new CdnmlProject;
    parent->AddChild(x);
  } else {
    x = p.CreateRootProject();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"v") x->SetVersion(CdnString(a.value));
    else if (a.name == u"app") x->SetApplication(CdnString(a.value));
    else if (a.name == u"path") x->SetPath(CdnString(a.value));
    else if (a.name == u"wrs") x->SetWorldReferenceSystem(p.ReadInt(a.value, u"wrs"));
    else if (a.name == u"id") x->SetProjectId(CdnString(a.value));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadPreferences(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlPreferences* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeProject: x = static_cast<CdnmlProject*>(parent)->AddPreferences(); break;
      default: x = new CdnmlPreferences; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlPreferences>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

CxmlElement* ReadExportPreferences(CdnmlParser& p, const CxmlStartTag& t, CxmlElement* parent) {
  CdnmlExportPreferences* x = nullptr;
  if (parent) {
    switch (parent->GetTypeCode()) {
      case kCdnmlTypeProject: x = static_cast<CdnmlProject*>(parent)->AddExportPreferences(); break;
      default: x = new CdnmlExportPreferences; parent->AddChild(x); break;
    }
  } else {
    x = p.CreateRoot<CdnmlExportPreferences>();
    if (!x) return nullptr;
  }
  const std::size_t n = t.GetAttributeCount();
  for (std::size_t k = 0; k < n; ++k) {
    const CxmlAttributeView a = t.GetAttribute(k);
    if (a.name == u"ulin") x->SetLinearUnit(p.ReadWord(kCdnmlLinearUnitWords, a.value, u"ulin", 3));
    else if (a.name == u"uang") x->SetAngularUnit(p.ReadWord(kCdnmlAngularUnitWords, a.value, u"uang", 1));
    else if (a.name == u"start") x->SetStart(p.ReadUnsigned(a.value, u"start"));
    else if (a.name == u"anim") x->SetAnim(p.ReadBool(a.value, u"anim"));
    else if (a.name == u"ufb") x->SetFilmBackUnit(p.ReadWord(kCdnmlFilmBackUnitWords, a.value, u"ufb", 1));
    else if (a.name == u"ipds") x->SetIpds(p.ReadBool(a.value, u"ipds"));
    else if (a.name == u"ipd") x->SetIpd(p.ReadUnsigned(a.value, u"ipd"));
    else if (a.name == u"ls") x->SetLs(p.ReadReal(a.value, u"ls"));
    else if (a.name == u"forviewer") x->SetForViewer(p.ReadBool(a.value, u"forviewer"));
    else if (a.name == u"avatar") x->SetAvatar(p.ReadBool(a.value, u"avatar"));
    else if (a.name == u"loadscript") x->SetLoadScript(p.ReadBool(a.value, u"loadscript"));
    else if (a.name == u"loadtex") x->SetLoadTex(p.ReadBool(a.value, u"loadtex"));
    else if (a.name == u"complvl") x->SetCompressionLevel(p.ReadUnsigned(a.value, u"complvl"));
    else if (a.name == u"upaxis") x->SetUpAxis(p.ReadWord(kCdnmlUpAxisWords, a.value, u"upaxis", 2));
    else x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

struct Rule {
  std::u16string_view tag;
  ReadRule read;
};

// Sorted by tag for binary search.
constexpr std::array<Rule, 70> kRules{{
    {u"ANIM", &ReadAnimationPath},
    {u"C", &ReadColor},
    {u"CCSTR", &ReadCameraConstraint},
    {u"CFRM", &ReadCameraFrame},
    {u"CINF", &ReadCameraInfo},
    {u"CMESH", &ReadCompactMesh},
    {u"CSYS", &ReadCalibrationSystem},
    {u"CTR", &ReadContourMask},
    {u"DISTO", &ReadCameraDistortion},
    {u"DNML", &ReadProject},
    {u"EQLZ", &ReadEqualizationFunction},
    {u"EQPR", &ReadPairEqualizationFunc},
    {u"EXIF", &ReadExif},
    {u"EXPORT", &ReadExportPreferences},
    {u"F", &ReadFace},
    {u"FG", &ReadFaceGroup},
    {u"FUNC", &ReadFunc},
    {u"HS", &ReadHotSpot},
    {u"HZ", &ReadHorizon},
    {u"IFRM", &ReadImageFrame},
    {u"IPLN", &ReadImagePlane},
    {u"L", &ReadLocator},
    {u"LINE", &ReadLine},
    {u"LUT", &ReadLookupTable},
    {u"M", &ReadMarker},
    {u"MAP", &ReadTextureMap},
    {u"MESH", &ReadMesh},
    {u"MG", &ReadMaterialGroup},
    {u"MGRP", &ReadMappingGroup},
    {u"MOSAIC", &ReadMosaic},
    {u"MPLN", &ReadMaskPlane},
    {u"MTL", &ReadMaterial},
    {u"N", &ReadNormal},
    {u"P", &ReadPosition},
    {u"PAN", &ReadPanorama},
    {u"PREFS", &ReadPreferences},
    {u"PREL", &ReadPointRelation},
    {u"R", &ReadRotation},
    {u"RA", &ReadRotationAxis},
    {u"RAXIS", &ReadReferenceAxis},
    {u"RDA", &ReadRenderArea},
    {u"RDST", &ReadReferenceDistance},
    {u"RECT", &ReadRectangle},
    {u"RESP", &ReadCameraResponse},
    {u"RP", &ReadRotationPivot},
    {u"RPC", &ReadRotationCompensation},
    {u"RSYS", &ReadReferenceSystem},
    {u"RULER", &ReadRuler},
    {u"S", &ReadScaling},
    {u"SE", &ReadSharpEdge},
    {u"SHOT", &ReadShot},
    {u"SOBJ", &ReadSceneObject},
    {u"SP", &ReadScalingPivot},
    {u"SPC", &ReadScalingCompensation},
    {u"STITCH", &ReadStitching},
    {u"T", &ReadTranslation},
    {u"TC", &ReadTextureCoordinate},
    {u"TKA", &ReadTrackingArea},
    {u"TKP", &ReadTrackingPattern},
    {u"TRNG", &ReadTimeRange},
    {u"URL", &ReadURLAddress},
    {u"V", &ReadVertex},
    {u"VBLOB", &ReadBinaryObject},
    {u"VBOOL", &ReadBooleanValue},
    {u"VCLR", &ReadColorValue},
    {u"VINT", &ReadIntegerValue},
    {u"VREAL", &ReadRealValue},
    {u"VSTR", &ReadStringValue},
    {u"XF", &ReadTransform},
    {u"XREF", &ReadXref},
}};

}  // namespace

CxmlElement* CdnmlParser::ReadKnownTag(const CxmlStartTag& tag, CxmlElement* parent, bool& known) {
  const std::u16string_view name = tag.GetTag();
  auto it = std::lower_bound(kRules.begin(), kRules.end(), name,
                             [](const Rule& r, std::u16string_view n) { return r.tag < n; });
  known = it != kRules.end() && it->tag == name;
  return known ? it->read(*this, tag, parent) : nullptr;
}

}  // namespace documents
}  // namespace zp
