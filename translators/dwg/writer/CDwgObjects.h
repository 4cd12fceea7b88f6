// The objects of an AC1015 drawing that this writer makes: the table
// controls and records, the dictionaries, the multiline style and the
// entities. Each describes its own fields once (Io, see CDwgArchive.h); the
// frame every object shares (size, type, bit size of the data, handle,
// extended data) and the CRC are the file's (CDwgFile).
//
// To add an object kind: derive from CDwgObjectOf or CDwgEntityOf with its
// type code, write its Io in file order, and add it to DwgCreateObject.
#pragma once

#include "translators/dwg/writer/CDwgArchive.h"

#include <memory>
#include <string>
#include <vector>

enum CDwgType : std::uint16_t {
  kDwgAttrib = 2,
  kDwgAttdef = 3,
  kDwgBlock = 4,
  kDwgEndBlock = 5,
  kDwgSeqEnd = 6,
  kDwgInsert = 7,
  kDwgVertex3d = 11,
  kDwgVertexPface = 13,
  kDwgVertexPfaceFace = 14,
  kDwgPolyline3d = 16,
  kDwgPoint = 27,
  kDwgPolylinePface = 29,
  kDwgDictionary = 42,
  kDwgBlockControl = 48,
  kDwgBlockHeader = 49,
  kDwgLayerControl = 50,
  kDwgLayer = 51,
  kDwgStyleControl = 52,
  kDwgStyle = 53,
  kDwgLinetypeControl = 56,
  kDwgLinetype = 57,
  kDwgViewControl = 60,
  kDwgUcsControl = 62,
  kDwgVportControl = 64,
  kDwgVport = 65,
  kDwgAppIdControl = 66,
  kDwgAppId = 67,
  kDwgDimStyleControl = 68,
  kDwgDimStyle = 69,
  kDwgViewportEntityControl = 70,
  kDwgMlineStyle = 73,
  // Class-numbered (AC1024 only): the subdivision mesh, entry 500 of the
  // class section.
  kDwgMesh = 500,
};

// Reference codes.
inline constexpr std::uint8_t kDwgSoftOwner = 2, kDwgHardOwner = 3, kDwgSoftPointer = 4, kDwgHardPointer = 5;

class CDwgObject {
public:
  explicit CDwgObject(std::uint16_t type) : type(type) {}
  virtual ~CDwgObject() = default;
  virtual bool IsEntity() const { return false; }
  virtual void Write(CDwgOut& a) = 0;
  virtual void Read(CDwgIn& a) = 0;

  std::uint16_t type;
  std::uint64_t handle = 0;
  CDwgRef owner{kDwgSoftPointer, 0};
  CDwgRef xdictionary{kDwgHardOwner, 0};

protected:
  // Reactor count (always 0 here) and, from AC1018 on, whether the
  // extension dictionary reference is left out.
  template <class A> void IoObjectFlags(A& a) {
    std::uint32_t reactors = 0;
    a.BL(reactors);
    if (a.version >= kDwgAc1024) {
      bool noDictionary = xdictionary.IsNull();
      a.B(noDictionary);
      m_noDictionary = noDictionary;
    }
  }
  template <class A> void IoOwnerReferences(A& a) {
    a.H(owner);
    if (a.version < kDwgAc1024 || !m_noDictionary) a.H(xdictionary);
  }
  template <class A> void IoObjectCommon(A& a) {
    IoObjectFlags(a);
    IoOwnerReferences(a);
  }
  bool m_noDictionary = true;
  // Name and flags of a table record, and its (null) external reference.
  template <class A> void IoTableEntry(A& a, std::string& name) {
    IoObjectCommon(a);
    a.TV(name);
    // From AC1021 on only the external reference index (its 0x100 bit the
    // dependency) is stored.
    bool flag64 = false, xdep = false;
    std::uint16_t xrefIndex = 0;
    if (a.version < kDwgAc1024) a.B(flag64);
    a.BS(xrefIndex);
    if (a.version < kDwgAc1024) a.B(xdep);
    CDwgRef xref{kDwgHardPointer, 0};
    a.H(xref);
  }
};

template <class D> class CDwgObjectOf : public CDwgObject {
public:
  using CDwgObject::CDwgObject;
  void Write(CDwgOut& a) override { static_cast<D*>(this)->Io(a); }
  void Read(CDwgIn& a) override { static_cast<D*>(this)->Io(a); }
};

// What every entity carries: owner mode, links to its neighbours in the
// owner's entity chain, colour and layer.
class CDwgEntity : public CDwgObject {
public:
  using CDwgObject::CDwgObject;
  bool IsEntity() const override { return true; }

  // 0: owner reference present; 1: paper space; 2: model space.
  unsigned ownerMode = 2;
  std::int16_t color = 256;  // by layer
  CDwgRef layer{kDwgHardPointer, 0};
  CDwgRef previous{kDwgSoftPointer, 0};
  CDwgRef next{kDwgSoftPointer, 0};

protected:
  // The children of a complex entity: first and last up to AC1015; from
  // AC1018 on their count (data) and each one (handles).
  template <class A> void IoOwnedList(A& a, std::vector<CDwgRef>& list, CDwgRef& first, CDwgRef& last) {
    if (a.version < kDwgAc1024) {
      a.H(first);
      a.H(last);
      return;
    }
    std::uint32_t count = static_cast<std::uint32_t>(list.size());
    a.BL(count);
    if (A::kReading) list.assign(a.FitsReferences(count) ? count : 0, CDwgRef{kDwgHardOwner, 0});
    for (auto& r : list)
      a.H(r);
  }
  // AC1024: no entity chain (the block header lists its entities), the
  // colour with flag bits, material, shadow and visual-style settings.
  template <class A> void IoEntityCommon(A& a) {
    const bool modern = a.version >= kDwgAc1024;
    bool graphics = false;
    a.B(graphics);
    a.BB(ownerMode);
    std::uint32_t reactors = 0;
    a.BL(reactors);
    bool noDictionary = xdictionary.IsNull();
    if (modern) a.B(noDictionary);
    bool noLinks = false;
    if (!modern) a.B(noLinks);
    if (modern) {
      a.ENC(color);
    } else {
      a.CMC(color);
    }
    double linetypeScale = 1.0;
    a.BD(linetypeScale);
    unsigned linetypeFlags = 0, plotStyleFlags = 0;  // both by layer
    a.BB(linetypeFlags);
    a.BB(plotStyleFlags);
    if (modern) {
      unsigned materialFlags = 0;  // by layer
      std::uint8_t shadowFlags = 0;
      bool fullStyle = false, faceStyle = false, edgeStyle = false;
      a.BB(materialFlags);
      a.RC(shadowFlags);
      a.B(fullStyle);
      a.B(faceStyle);
      a.B(edgeStyle);
    }
    std::uint16_t invisible = 0;
    a.BS(invisible);
    std::uint8_t lineWeight = 29;  // by layer
    a.RC(lineWeight);
    if (ownerMode == 0) a.H(owner);
    if (!modern || !noDictionary) a.H(xdictionary);
    if (!modern && !noLinks) {
      a.H(previous);
      a.H(next);
    }
    a.H(layer);
  }
};

template <class D> class CDwgEntityOf : public CDwgEntity {
public:
  using CDwgEntity::CDwgEntity;
  void Write(CDwgOut& a) override { static_cast<D*>(this)->Io(a); }
  void Read(CDwgIn& a) override { static_cast<D*>(this)->Io(a); }
};

// ---- tables

class CDwgTableControl : public CDwgObjectOf<CDwgTableControl> {
public:
  using CDwgObjectOf::CDwgObjectOf;
  std::vector<CDwgRef> entries;  // soft owners
  // Block control: *Model_Space, *Paper_Space; linetype control: ByBlock,
  // ByLayer (hard owners, not counted among the entries).
  std::vector<CDwgRef> extra;
  template <class A> void Io(A& a) {
    IoObjectFlags(a);
    std::uint32_t count = static_cast<std::uint32_t>(entries.size());
    a.BL(count);
    std::uint8_t dimExtra = 0;
    if (type == kDwgDimStyleControl) a.RC(dimExtra);
    IoOwnerReferences(a);
    if (A::kReading) entries.assign(a.FitsReferences(count) ? count : 0, CDwgRef{});
    for (auto& e : entries)
      a.H(e);
    std::size_t extras = type == kDwgBlockControl || type == kDwgLinetypeControl ? 2 : 0;
    if (A::kReading) extra.assign(extras, CDwgRef{});
    for (auto& e : extra)
      a.H(e);
  }
};

class CDwgBlockHeader : public CDwgObjectOf<CDwgBlockHeader> {
public:
  CDwgBlockHeader() : CDwgObjectOf(kDwgBlockHeader) {}
  std::string name;
  bool hasAttributes = false;
  CDwgPoint3 base;
  CDwgRef block{kDwgHardOwner, 0};
  CDwgRef endBlock{kDwgHardOwner, 0};
  CDwgRef firstEntity{kDwgSoftPointer, 0};
  CDwgRef lastEntity{kDwgSoftPointer, 0};
  std::vector<CDwgRef> inserts;  // soft pointers
  // AC1024: the entities it owns, in order (hard owners).
  std::vector<CDwgRef> entities;
  CDwgRef layout{kDwgHardPointer, 0};
  template <class A> void Io(A& a) {
    IoTableEntry(a, name);
    bool anonymous = false, isXref = false, overlaid = false, loaded = false;
    a.B(anonymous);
    a.B(hasAttributes);
    a.B(isXref);
    a.B(overlaid);
    a.B(loaded);
    std::uint32_t owned = static_cast<std::uint32_t>(entities.size());
    if (a.version >= kDwgAc1024) a.BL(owned);
    a.BD3(base);
    std::string xrefPath, description;
    a.TV(xrefPath);
    // The insert count as a run of non-zero bytes ended by a zero.
    std::size_t count = inserts.size();
    if (A::kReading) {
      count = 0;
      for (std::uint8_t b = 1; b;) {
        a.RC(b);
        if (b) ++count;
        if (count > 0xFFFF) break;
      }
    } else {
      for (std::size_t i = 0; i <= count; ++i) {
        std::uint8_t b = i < count ? 1 : 0;
        a.RC(b);
      }
    }
    a.TV(description);
    std::uint32_t previewSize = 0;
    a.BL(previewSize);
    std::uint16_t units = 0;
    bool explodable = true;
    std::uint8_t scaling = 0;
    a.BS(units);
    a.B(explodable);
    a.RC(scaling);
    a.H(block);
    if (a.version >= kDwgAc1024) {
      if (A::kReading) entities.assign(a.FitsReferences(owned) ? owned : 0, CDwgRef{});
      for (auto& e : entities)
        a.H(e);
    } else {
      a.H(firstEntity);
      a.H(lastEntity);
    }
    a.H(endBlock);
    if (A::kReading) inserts.assign(a.FitsReferences(count) ? count : 0, CDwgRef{});
    for (auto& r : inserts)
      a.H(r);
    a.H(layout);
  }
};

class CDwgLayer : public CDwgObjectOf<CDwgLayer> {
public:
  CDwgLayer() : CDwgObjectOf(kDwgLayer) {}
  std::string name;
  std::int16_t color = 7;
  // Plotted, default line weight.
  std::uint16_t flags = 16 | (31 << 5);
  CDwgRef plotStyle{kDwgHardPointer, 0};
  CDwgRef linetype{kDwgHardPointer, 0};
  template <class A> void Io(A& a) {
    IoTableEntry(a, name);
    a.BS(flags);
    a.CMC(color);
    a.H(plotStyle);
    CDwgRef material{kDwgHardPointer, 0};
    if (a.version >= kDwgAc1024) a.H(material);
    a.H(linetype);
  }
};

class CDwgStyle : public CDwgObjectOf<CDwgStyle> {
public:
  CDwgStyle() : CDwgObjectOf(kDwgStyle) {}
  std::string name;
  std::string font = "txt";
  template <class A> void Io(A& a) {
    IoTableEntry(a, name);
    bool vertical = false, shapeFile = false;
    double height = 0, widthFactor = 1, oblique = 0, lastHeight = 0.2;
    std::uint8_t generation = 0;
    std::string bigFont;
    a.B(vertical);
    a.B(shapeFile);
    a.BD(height);
    a.BD(widthFactor);
    a.BD(oblique);
    a.RC(generation);
    a.BD(lastHeight);
    a.TV(font);
    a.TV(bigFont);
  }
};

// A linetype without dashes (ByBlock, ByLayer, Continuous).
class CDwgLinetype : public CDwgObjectOf<CDwgLinetype> {
public:
  CDwgLinetype() : CDwgObjectOf(kDwgLinetype) {}
  std::string name;
  std::string description;
  template <class A> void Io(A& a) {
    IoTableEntry(a, name);
    a.TV(description);
    double patternLength = 0;
    std::uint8_t alignment = 'A', dashes = 0;
    a.BD(patternLength);
    a.RC(alignment);
    a.RC(dashes);
    // The strings area of the record, unused without text dashes (and left
    // out then from AC1021 on).
    for (int i = 0; i < (a.version >= kDwgAc1024 ? 0 : 256); ++i) {
      std::uint8_t zero = 0;
      a.RC(zero);
    }
  }
};

class CDwgVport : public CDwgObjectOf<CDwgVport> {
public:
  CDwgVport() : CDwgObjectOf(kDwgVport) {}
  std::string name;
  double height = 1.0;
  double aspect = 1.0;  // width / height
  CDwgPoint2 center{0.5, 0.5};
  template <class A> void Io(A& a) {
    IoTableEntry(a, name);
    CDwgPoint3 target, direction{0, 0, 1}, ucsOrigin, ucsX{1, 0, 0}, ucsY{0, 1, 0};
    double twist = 0, lens = 50, front = 0, back = 0, snapRotation = 0, ucsElevation = 0;
    a.BD(height);
    a.BD(aspect);
    a.RD2(center);
    a.BD3(target);
    a.BD3(direction);
    a.BD(twist);
    a.BD(lens);
    a.BD(front);
    a.BD(back);
    bool modeBits[4] = {false, false, false, false};
    for (bool& b : modeBits)
      a.B(b);
    std::uint8_t renderMode = 0;
    a.RC(renderMode);
    if (a.version >= kDwgAc1024) {
      bool defaultLights = true;
      std::uint8_t lightingType = 1;
      double brightness = 0, contrast = 0;
      std::int16_t ambient = 250;
      a.B(defaultLights);
      a.RC(lightingType);
      a.BD(brightness);
      a.BD(contrast);
      a.CMC(ambient);
    }
    CDwgPoint2 lowerLeft{0, 0}, upperRight{1, 1}, gridSpacing{0.5, 0.5}, snapBase{0, 0}, snapSpacing{0.5, 0.5};
    a.RD2(lowerLeft);
    a.RD2(upperRight);
    bool ucsFollow = false, fastZoom = true, grid = false, snap = false, snapStyle = false;
    std::uint16_t circleZoom = 1000, isoPair = 0;
    unsigned ucsIcon = 3;
    a.B(ucsFollow);
    a.BS(circleZoom);
    a.B(fastZoom);
    a.BB(ucsIcon);
    a.B(grid);
    a.RD2(gridSpacing);
    a.B(snap);
    a.B(snapStyle);
    a.BS(isoPair);
    a.BD(snapRotation);
    a.RD2(snapBase);
    a.RD2(snapSpacing);
    bool unknown = false, ucsPerViewport = true;
    std::uint16_t orthographic = 0;
    a.B(unknown);
    a.B(ucsPerViewport);
    a.BD3(ucsOrigin);
    a.BD3(ucsX);
    a.BD3(ucsY);
    a.BD(ucsElevation);
    a.BS(orthographic);
    if (a.version >= kDwgAc1024) {
      std::uint16_t gridFlags = 0, gridMajor = 5;
      a.BS(gridFlags);
      a.BS(gridMajor);
      CDwgRef background{kDwgSoftPointer, 0}, visualStyle{kDwgHardPointer, 0}, sun{kDwgHardOwner, 0};
      a.H(background);
      a.H(visualStyle);
      a.H(sun);
    }
    CDwgRef baseUcs{kDwgHardPointer, 0}, namedUcs{kDwgHardPointer, 0};
    a.H(baseUcs);
    a.H(namedUcs);
  }
};

class CDwgAppId : public CDwgObjectOf<CDwgAppId> {
public:
  CDwgAppId() : CDwgObjectOf(kDwgAppId) {}
  std::string name;
  template <class A> void Io(A& a) {
    IoTableEntry(a, name);
    std::uint8_t unknown = 0;
    a.RC(unknown);
  }
};

// A dimension style with the format's default settings.
class CDwgDimStyle : public CDwgObjectOf<CDwgDimStyle> {
public:
  CDwgDimStyle() : CDwgObjectOf(kDwgDimStyle) {}
  std::string name;
  CDwgRef textStyle{kDwgHardPointer, 0};
  template <class A> void Io(A& a) {
    IoTableEntry(a, name);
    std::string post, altPost;
    a.TV(post);
    a.TV(altPost);
    const bool modern = a.version >= kDwgAc1024;
    double d[] = {1.0, 0.18, 0.0625, 0.38, 0.18, 0.0, 0.0, 0.0, 0.0};  // DIMSCALE .. DIMTM
    for (double& v : d)
      a.BD(v);
    if (modern) {
      double fxl = 1.0, jogAngle = 0.7853981633974483;
      std::uint16_t textFill = 0;
      std::int16_t textFillColor = 0;
      a.BD(fxl);
      a.BD(jogAngle);
      a.BS(textFill);
      a.CMC(textFillColor);
    }
    bool b1[] = {false, false, true, true, false, false};  // DIMTOL .. DIMSE2
    for (bool& v : b1)
      a.B(v);
    std::uint16_t s1[] = {0, 0, 0};  // DIMTAD, DIMZIN, DIMAZIN
    for (auto& v : s1)
      a.BS(v);
    std::uint16_t arcSymbol = 0;
    if (modern) a.BS(arcSymbol);
    double d2[] = {0.18, 0.09, 0.0, 25.4, 1.0, 0.0, 1.0, 0.09, 0.0};  // DIMTXT .. DIMALTRND
    for (double& v : d2)
      a.BD(v);
    bool alt = false, tofl = false, sah = false, tix = false, soxd = false;
    std::uint16_t altd = 2;
    a.B(alt);
    a.BS(altd);
    a.B(tofl);
    a.B(sah);
    a.B(tix);
    a.B(soxd);
    std::int16_t colors[] = {0, 0, 0};  // by block
    for (auto& c : colors)
      a.CMC(c);
    std::uint16_t s2[] = {0, 4, 4, 2, 2, 0, 0, 2, 46, 0, 0};  // DIMADEC .. DIMJUST
    for (auto& v : s2)
      a.BS(v);
    bool sd1 = false, sd2 = false;
    a.B(sd1);
    a.B(sd2);
    std::uint16_t s3[] = {1, 0, 0, 0};  // DIMTOLJ, DIMTZIN, DIMALTZ, DIMALTTZ
    for (auto& v : s3)
      a.BS(v);
    bool upt = false;
    a.B(upt);
    std::uint16_t atfit = 3, lwd = 0xFFFE, lwe = 0xFFFE;  // by block
    a.BS(atfit);
    if (modern) {
      bool fxlOn = false, textDirection = false;
      double altMzf = 100.0, mzf = 100.0;
      std::string altMzs, mzs;
      a.B(fxlOn);
      a.B(textDirection);
      a.BD(altMzf);
      a.TV(altMzs);
      a.BD(mzf);
      a.TV(mzs);
    }
    a.BS(lwd);
    a.BS(lwe);
    bool unknown = false;
    a.B(unknown);
    a.H(textStyle);
    CDwgRef blocks[4] = {{kDwgHardPointer, 0}, {kDwgHardPointer, 0}, {kDwgHardPointer, 0}, {kDwgHardPointer, 0}};
    for (auto& r : blocks)
      a.H(r);
    if (modern) {
      CDwgRef linetypes[3] = {{kDwgHardPointer, 0}, {kDwgHardPointer, 0}, {kDwgHardPointer, 0}};
      for (auto& r : linetypes)
        a.H(r);
    }
  }
};

class CDwgDictionary : public CDwgObjectOf<CDwgDictionary> {
public:
  CDwgDictionary() : CDwgObjectOf(kDwgDictionary) {}
  struct Item {
    std::string name;
    CDwgRef ref{kDwgSoftOwner, 0};
  };
  std::vector<Item> items;
  template <class A> void Io(A& a) {
    IoObjectFlags(a);
    std::uint32_t count = static_cast<std::uint32_t>(items.size());
    a.BL(count);
    std::uint16_t cloning = 1;
    std::uint8_t hardOwner = 0;
    a.BS(cloning);
    a.RC(hardOwner);
    if (A::kReading) items.assign(a.FitsReferences(count) ? count : 0, Item{});
    for (auto& i : items)
      a.TV(i.name);
    IoOwnerReferences(a);
    for (auto& i : items)
      a.H(i.ref);
  }
};

class CDwgMlineStyle : public CDwgObjectOf<CDwgMlineStyle> {
public:
  CDwgMlineStyle() : CDwgObjectOf(kDwgMlineStyle) {}
  std::string name;
  template <class A> void Io(A& a) {
    IoObjectFlags(a);
    std::string description;
    std::uint16_t flags = 16 | (31 << 5);
    std::int16_t fill = 256;
    double startAngle = 1.5707963267948966, endAngle = 1.5707963267948966;
    a.TV(name);
    a.TV(description);
    a.BS(flags);
    a.CMC(fill);
    a.BD(startAngle);
    a.BD(endAngle);
    // Two lines, half a unit either side, by layer.
    std::uint8_t lines = 2;
    a.RC(lines);
    for (int i = 0; i < lines && i < 16; ++i) {
      double offset = i == 0 ? 0.5 : -0.5;
      std::int16_t color = 256;
      std::int16_t linetypeIndex = 0x7FFF;  // by layer
      a.BD(offset);
      a.CMC(color);
      a.BSs(linetypeIndex);
    }
    IoOwnerReferences(a);
  }
};

// ---- entities

class CDwgBlockBegin : public CDwgEntityOf<CDwgBlockBegin> {
public:
  CDwgBlockBegin() : CDwgEntityOf(kDwgBlock) { ownerMode = 0; }
  std::string name;
  template <class A> void Io(A& a) {
    IoEntityCommon(a);
    a.TV(name);
  }
};

// ENDBLK and SEQEND: the common part only.
class CDwgMarkerEntity : public CDwgEntityOf<CDwgMarkerEntity> {
public:
  explicit CDwgMarkerEntity(std::uint16_t type) : CDwgEntityOf(type) { ownerMode = 0; }
  template <class A> void Io(A& a) { IoEntityCommon(a); }
};

class CDwgPointEntity : public CDwgEntityOf<CDwgPointEntity> {
public:
  CDwgPointEntity() : CDwgEntityOf(kDwgPoint) {}
  CDwgPoint3 position;
  CDwgPoint3 normal{0, 0, 1};
  template <class A> void Io(A& a) {
    IoEntityCommon(a);
    a.BD(position.x);
    a.BD(position.y);
    a.BD(position.z);
    double thickness = 0, xAxisAngle = 0;
    a.BT(thickness);
    a.BE(normal);
    a.BD(xAxisAngle);
  }
};

// A 3D polyline or a polyface mesh: the header of a chain of vertices ended
// by a SEQEND.
class CDwgPolylineEntity : public CDwgEntityOf<CDwgPolylineEntity> {
public:
  explicit CDwgPolylineEntity(std::uint16_t type) : CDwgEntityOf(type) {}
  bool closed = false;
  std::uint16_t vertexCount = 0, faceCount = 0;  // polyface mesh
  CDwgRef firstVertex{kDwgSoftPointer, 0};
  CDwgRef lastVertex{kDwgSoftPointer, 0};
  // AC1024: the vertices in order (hard owners) instead of the first and last.
  std::vector<CDwgRef> owned;
  CDwgRef seqEnd{kDwgHardOwner, 0};
  template <class A> void Io(A& a) {
    IoEntityCommon(a);
    if (type == kDwgPolyline3d) {
      std::uint8_t curveFlags = 0, closedFlags = closed ? 1 : 0;
      a.RC(curveFlags);
      a.RC(closedFlags);
      closed = closedFlags & 1;
    } else {
      a.BS(vertexCount);
      a.BS(faceCount);
    }
    IoOwnedList(a, owned, firstVertex, lastVertex);
    a.H(seqEnd);
  }
};

// A vertex of a 3D polyline or a polyface mesh.
class CDwgVertexEntity : public CDwgEntityOf<CDwgVertexEntity> {
public:
  explicit CDwgVertexEntity(std::uint16_t type) : CDwgEntityOf(type) {
    ownerMode = 0;
    flags = type == kDwgVertex3d ? 32 : 192;
  }
  std::uint8_t flags;
  CDwgPoint3 position;
  template <class A> void Io(A& a) {
    IoEntityCommon(a);
    a.RC(flags);
    a.BD3(position);
  }
};

// A face of a polyface mesh: up to four 1-based vertex numbers, 0 unused.
class CDwgFaceEntity : public CDwgEntityOf<CDwgFaceEntity> {
public:
  CDwgFaceEntity() : CDwgEntityOf(kDwgVertexPfaceFace) { ownerMode = 0; }
  std::int16_t corners[4] = {0, 0, 0, 0};
  template <class A> void Io(A& a) {
    IoEntityCommon(a);
    for (auto& c : corners)
      a.BSs(c);
  }
};

// A subdivision mesh (AC1024 only): vertices, the face list as counts each
// followed by 0-based vertex numbers, no edges or creases.
class CDwgMeshEntity : public CDwgEntityOf<CDwgMeshEntity> {
public:
  CDwgMeshEntity() : CDwgEntityOf(kDwgMesh) {}
  std::uint32_t subdivisionLevel = 0;
  std::vector<CDwgPoint3> vertices;
  std::vector<std::uint32_t> faces;
  template <class A> void Io(A& a) {
    IoEntityCommon(a);
    std::uint16_t version = 2;
    bool blendCrease = false;
    a.BS(version);
    a.B(blendCrease);
    a.BL(subdivisionLevel);
    std::uint32_t count = static_cast<std::uint32_t>(vertices.size());
    a.BL(count);
    // Each vertex takes at least six bits, each face entry two.
    if (A::kReading) vertices.assign(a.FitsData(std::size_t(count) * 6) ? count : 0, CDwgPoint3{});
    for (auto& v : vertices)
      a.BD3(v);
    count = static_cast<std::uint32_t>(faces.size());
    a.BL(count);
    if (A::kReading) faces.assign(a.FitsData(std::size_t(count) * 2) ? count : 0, 0);
    for (auto& f : faces)
      a.BL(f);
    std::uint32_t edges = 0, creases = 0;
    a.BL(edges);
    a.BL(creases);
  }
};

class CDwgInsertEntity : public CDwgEntityOf<CDwgInsertEntity> {
public:
  CDwgInsertEntity() : CDwgEntityOf(kDwgInsert) {}
  CDwgPoint3 position;
  double rotation = 0;
  CDwgPoint3 normal{0, 0, 1};
  CDwgRef blockHeader{kDwgHardPointer, 0};
  CDwgRef firstAttribute{kDwgSoftPointer, 0};
  CDwgRef lastAttribute{kDwgSoftPointer, 0};
  std::vector<CDwgRef> owned;  // AC1024: the attributes in order
  CDwgRef seqEnd{kDwgHardOwner, 0};
  bool hasAttributes = false;
  template <class A> void Io(A& a) {
    IoEntityCommon(a);
    a.BD3(position);
    unsigned scaleFlags = 3;  // unit scale
    a.BB(scaleFlags);
    CDwgPoint3 scale{1, 1, 1};
    if (scaleFlags == 0) {
      a.RD(scale.x);
      a.DD(scale.y, scale.x);
      a.DD(scale.z, scale.x);
    } else if (scaleFlags == 1) {
      a.DD(scale.y, 1.0);
      a.DD(scale.z, 1.0);
    } else if (scaleFlags == 2) {
      a.RD(scale.x);
    }
    a.BD(rotation);
    a.BD3(normal);
    a.B(hasAttributes);
    a.H(blockHeader);
    if (hasAttributes) {
      IoOwnedList(a, owned, firstAttribute, lastAttribute);
      a.H(seqEnd);
    }
  }
};

// ATTRIB and ATTDEF: a single-line text with a tag.
class CDwgAttributeEntity : public CDwgEntityOf<CDwgAttributeEntity> {
public:
  explicit CDwgAttributeEntity(std::uint16_t type) : CDwgEntityOf(type) { ownerMode = 0; }
  // Insertion point in the entity's own coordinate system (OCS) and its
  // elevation along the normal.
  CDwgPoint2 position;
  double elevation = 0;
  CDwgPoint3 normal{0, 0, 1};
  double height = 1;
  double rotation = 0;
  std::string text;  // ATTRIB: the value; ATTDEF: the default
  std::uint16_t horizontal = 0, vertical = 0;
  std::string tag;
  std::uint16_t fieldLength = 0;
  std::uint8_t flags = 0;  // 1 invisible, 2 constant, 4 verify, 8 preset
  std::string prompt;      // ATTDEF only
  CDwgRef style{kDwgHardPointer, 0};
  template <class A> void Io(A& a) {
    IoEntityCommon(a);
    const bool modern = a.version >= kDwgAc1024;
    std::uint8_t recordVersion = 0;
    std::uint8_t dataFlags = 0x02;  // no alignment point
    a.RC(dataFlags);
    if (!(dataFlags & 0x01)) a.RD(elevation);
    a.RD2(position);
    CDwgPoint2 alignment = position;
    if (!(dataFlags & 0x02)) {
      a.DD(alignment.x, position.x);
      a.DD(alignment.y, position.y);
    }
    a.BE(normal);
    double thickness = 0, oblique = 0, widthFactor = 1;
    a.BT(thickness);
    if (!(dataFlags & 0x04)) a.RD(oblique);
    if (!(dataFlags & 0x08)) a.RD(rotation);
    a.RD(height);
    if (!(dataFlags & 0x10)) a.RD(widthFactor);
    a.TV(text);
    std::uint16_t generation = 0;
    if (!(dataFlags & 0x20)) a.BS(generation);
    if (!(dataFlags & 0x40)) a.BS(horizontal);
    if (!(dataFlags & 0x80)) a.BS(vertical);
    if (modern) a.RC(recordVersion);
    a.TV(tag);
    a.BS(fieldLength);
    a.RC(flags);
    bool lockPosition = false;
    if (modern) {
      a.B(lockPosition);
      a.RC(recordVersion);  // both kinds repeat it after the lock flag
    }
    if (type == kDwgAttdef) a.TV(prompt);
    a.H(style);
  }
};

// An object of the given type, empty, for reading; null for a type this
// reader does not know.
std::unique_ptr<CDwgObject> DwgCreateObject(std::uint16_t type);
