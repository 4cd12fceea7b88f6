// Undoable edits of node properties, of a node's transform and of the
// scene's world space. Each keeps the value before and after and writes one
// or the other through the kernel's direct stores, which tell the node,
// refresh the item and mark the database changed.
//
// A property is addressed by its item id (15000000 plus its index among the
// node's built-in properties) or, for a named property, by its name; the
// named form carries the item id 15000499.
#pragma once

#include "kernel/scenegraph/CsgKernelActions.h"
#include "scenegraph/nodes/CsgTransformParams.h"

#include <cstdint>

namespace zp {
inline namespace database {
class CdnEntity;
}  // namespace database
inline namespace scenegraph {
class CsgTransformed;
}  // namespace scenegraph
inline namespace scenegraph_kernel {

template <class V> class CsgSetValuePropertyAction : public CsgKernelAction {
public:
  // Built-in form: the name stays empty.
  CsgSetValuePropertyAction(CdnEntity* node, std::int32_t itemId, const V& newValue, const V& oldValue)
      : m_old(oldValue), m_new(newValue), m_itemId(itemId), m_node(node) {}
  // Named form: item id 15000499.
  CsgSetValuePropertyAction(CdnEntity* node, const CdnString& name, const V& newValue, const V& oldValue);
  void Execute() override { Write(m_new); }
  void Undo() override { Write(m_old); }
  bool IsNamed() const;

private:
  void Write(const V& value);
  V m_old;
  V m_new;
  std::int32_t m_itemId;
  CdnString m_name;
  CdnEntity* m_node;
};

#define CSG_SET_PROPERTY_ACTION(Name, Type)                           \
  class Name : public CsgSetValuePropertyAction<Type> {               \
  public:                                                             \
    using CsgSetValuePropertyAction<Type>::CsgSetValuePropertyAction; \
    CdnString GetName() const override;                               \
  };
CSG_SET_PROPERTY_ACTION(CsgSetDoublePropertyAction, double)
CSG_SET_PROPERTY_ACTION(CsgSetIntPropertyAction, std::int32_t)
CSG_SET_PROPERTY_ACTION(CsgSetBoolPropertyAction, bool)
CSG_SET_PROPERTY_ACTION(CsgSetStringPropertyAction, CdnString)
#undef CSG_SET_PROPERTY_ACTION

class CsgSetTransformPropertyAction : public CsgKernelAction {
public:
  // The old parameters are those the node's property holds now.
  CsgSetTransformPropertyAction(CdnEntity* node, std::int32_t itemId, const CsgTransformParams& newParams);
  CdnString GetName() const override;
  void Execute() override;
  void Undo() override;

private:
  CsgTransformParams m_old;
  CsgTransformParams m_new;
  std::int32_t m_itemId;
  CdnEntity* m_node;
};

class CsgGlobalTransformAction : public CsgKernelAction {
public:
  // The old parameters are the node's current ones.
  CsgGlobalTransformAction(CsgTransformed* node, const CsgTransformParams& newParams);
  CdnString GetName() const override;
  void Execute() override;
  void Undo() override;

private:
  CsgTransformed* m_node;
  CsgTransformParams m_new;
  CsgTransformParams m_old;
};

class CsgValidateWorldSpaceAction : public CsgKernelAction {
public:
  // Takes the kernel's scene and current world space with its frame as they
  // are now (default parameters and ratio 1 without a world space).
  explicit CsgValidateWorldSpaceAction(CsgKernel* kernel);
  CdnString GetName() const override;
  void Execute() override;
  void Undo() override;
  CdnEntity* GetWorldSpace() const { return m_worldSpace; }
  double GetScaleRatio() const { return m_scaleRatio; }
  const CsgTransformParams& GetParams() const { return m_params; }

private:
  CsgKernel* m_kernel;
  CsgKernelScene_Itf* m_scene;
  CdnEntity* m_worldSpace;
  CsgTransformParams m_params;
  double m_scaleRatio = 1.0;
  // The world space's distances before the validation, given back on undo.
  double m_referenceDistance = 0.0;
  double m_validatedDistance = 0.0;
};

}  // namespace scenegraph_kernel
}  // namespace zp
