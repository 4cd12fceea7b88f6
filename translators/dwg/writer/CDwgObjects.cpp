/*
 * Maps a type code to a new, empty object of the class that holds that kind's fields, ready for
 * its Read. Read and Write both run the class's single Io, so the class chosen here settles how
 * the bits of a record are interpreted.
 */
#include "translators/dwg/writer/CDwgObjects.h"

std::unique_ptr<CDwgObject> DwgCreateObject(std::uint16_t type) {
  switch (type) {
    // Where several codes share a class, the code is passed to the constructor because the object
    // may branch on it: CDwgAttributeEntity handles a prompt for kDwgAttdef and none for
    // kDwgAttrib.
    case kDwgAttrib:
    case kDwgAttdef: return std::make_unique<CDwgAttributeEntity>(type);
    case kDwgBlock: return std::make_unique<CDwgBlockBegin>();
    case kDwgEndBlock:
    case kDwgSeqEnd: return std::make_unique<CDwgMarkerEntity>(type);
    case kDwgInsert: return std::make_unique<CDwgInsertEntity>();
    case kDwgVertex3d:
    case kDwgVertexPface: return std::make_unique<CDwgVertexEntity>(type);
    case kDwgVertexPfaceFace: return std::make_unique<CDwgFaceEntity>();
    case kDwgPolyline3d:
    case kDwgPolylinePface: return std::make_unique<CDwgPolylineEntity>(type);
    case kDwgPoint: return std::make_unique<CDwgPointEntity>();
    case kDwgDictionary: return std::make_unique<CDwgDictionary>();
    case kDwgBlockControl:
    case kDwgLayerControl:
    case kDwgStyleControl:
    case kDwgLinetypeControl:
    case kDwgViewControl:
    case kDwgUcsControl:
    case kDwgVportControl:
    case kDwgAppIdControl:
    case kDwgDimStyleControl:
    case kDwgViewportEntityControl: return std::make_unique<CDwgTableControl>(type);
    case kDwgBlockHeader: return std::make_unique<CDwgBlockHeader>();
    case kDwgLayer: return std::make_unique<CDwgLayer>();
    case kDwgStyle: return std::make_unique<CDwgStyle>();
    case kDwgLinetype: return std::make_unique<CDwgLinetype>();
    case kDwgVport: return std::make_unique<CDwgVport>();
    case kDwgAppId: return std::make_unique<CDwgAppId>();
    case kDwgDimStyle: return std::make_unique<CDwgDimStyle>();
    case kDwgMlineStyle: return std::make_unique<CDwgMlineStyle>();
    case kDwgMesh: return std::make_unique<CDwgMeshEntity>();
    // Null is an ordinary result for an unlisted code, so test it before use.
    default: return nullptr;
  }
}
