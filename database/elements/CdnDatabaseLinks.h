// What the database keeps of the layers above it: the main kernel's three
// loader call-backs and the scene graph's material manager and mesh reader.
// The database only stores these pointers; it owns none of them.
#pragma once

#include "framework/CdnString.h"

#include <cstdint>

namespace zp {
inline namespace scenegraph {
class CsgMaterialMgr;
}  // namespace scenegraph
}  // namespace zp

namespace zp {
inline namespace documents {
class CdnmlMesh;
}  // namespace documents
inline namespace database {

class CdnDatabase;
class CdnShot;
class CdnEntity;

// Implemented by the main kernel: the loader creates every shot through it.
class CdnCreateShotHandler {
public:
  virtual ~CdnCreateShotHandler();
  // A new shot that the kernel has registered; null when none could be made.
  virtual CdnShot* CreateShot() = 0;
};

// Implemented by the main kernel: the loader reports each loaded shot.
class CdnShotLoadedHandler {
public:
  virtual ~CdnShotLoadedHandler();
  // Looks for the shot's image at the stored path and the two base folders
  // (asking the user, fetching from the cloud); true when it was found.
  virtual bool ShotLoaded(CdnShot* shot, const CdnString& firstBase, const CdnString& secondBase,
                          const CdnString& imagePath) = 0;
};

// Implemented by the main kernel: the loader's messages to the user.
class CdnDisplayMessageHandler {
public:
  virtual ~CdnDisplayMessageHandler();
  // Code 0: written by a later version, maybe lossy; 1: written by a later
  // version, unreadable; 2: equalization data not loaded. Other codes: nothing.
  virtual void DisplayMessage(std::int32_t code) = 0;
};

// Builds the scene node (an entity) of a scene-document mesh element; null
// when the element cannot be used. The caller owns the node.
using CdnMeshReader = CdnEntity* (*)(const CdnmlMesh* element, CdnDatabase* database, std::int32_t materialIdOffset);

}  // namespace database
}  // namespace zp
