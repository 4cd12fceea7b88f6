/*
 * Keeps one process-wide factory, which SetFactory replaces and both Create and the kSeam check
 * read.
 */
#include "editor/IfcEditorTools.h"

namespace zp {
inline namespace editor {

namespace {
// Built on first use, so a call during another file's static initialisation finds a constructed
// slot.
IfcEditorTools::Factory& EditorToolsFactorySlot() {
  static IfcEditorTools::Factory factory;
  return factory;
}
}  // namespace

void IfcEditorTools::SetFactory(Factory factory) { EditorToolsFactorySlot() = std::move(factory); }

const CdnSeam IfcEditorTools::kSeam = {"the editor tools factory (IfcEditorTools::SetFactory)",
                                       "the tools library installs it (InstallEditorTools)",
                                       [] { return static_cast<bool>(EditorToolsFactorySlot()); }};

std::unique_ptr<IfcEditorTools> IfcEditorTools::Create(const CfcEditorContext& editor) {
  const Factory& factory = EditorToolsFactorySlot();
  // Calling an empty std::function would throw, hence the test.
  return factory ? factory(editor) : nullptr;
}

}  // namespace editor
}  // namespace zp
