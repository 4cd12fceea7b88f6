// CdnmlParser: the reader of scene documents. Every element whose tag is one
// of the format's 70 tags becomes its typed element, attached to its parent's
// typed list or slot when the parent is one the format names for it, else as
// a plain child; everything else (unknown elements, attributes and text) is
// kept in generic form so that writing the document again keeps it.
//
// Reading is lenient, as stored files rely on it: a value that does not read
// gives its readable prefix, 0, false or the word table's fallback, and is
// reported as a warning with its line (GetDiagnostics); only XML that is not
// well-formed makes ParseFile fail. Ranges of numbers are bounded: by the
// document's range budget, and in a mesh's material groups by the mesh's
// faces (a range cut is a warning too). A root element other than "DNML" is read
// as the document's root (the document then has no project) with a warning
// naming it; CdnmlDocument::GetProjectProblem gives callers that need a
// project the text to refuse it with.
//
// Usage: CdnmlDocument doc; CdnmlParser parser; if (!parser.ParseFile(path,
// &doc)) show parser.GetErrorText(). One parser may read several files in turn.
#pragma once

#include "documents/scene/CdnmlDocument.h"
#include "documents/scene/CdnmlWordTable.h"
#include "documents/xml/CxmlParser.h"

namespace zp {
inline namespace documents {

class CdnmlParser : public CxmlParser {
public:
  CdnmlParser() = default;
  ~CdnmlParser() override;

  CxmlElement* AttachElement(CxmlElement* element, CxmlElement* parent) override;
  CxmlElement* AttachStartTag(const CxmlStartTag& tag, CxmlElement* parent) override;

  // Used by the per-tag rules.
  CdnmlDocument* GetSceneDocument() const;
  CdnmlProject* CreateRootProject();
  template <class T> T* CreateRoot() {
    CxmlDocument* d = GetDocument();
    if (!d || d->GetRoot()) return nullptr;
    auto* e = new T;
    d->SetRoot(e);
    return e;
  }
  int ReadInt(std::u16string_view value, std::u16string_view name);
  std::uint32_t ReadUnsigned(std::u16string_view value, std::u16string_view name);
  double ReadReal(std::u16string_view value, std::u16string_view name);
  bool ReadBool(std::u16string_view value, std::u16string_view name);
  // The code of a word of the table; any other text gives the fallback.
  int ReadWord(const CdnmlWordTable& table, std::u16string_view value, std::u16string_view name, int fallback);
  // An integer list with ranges, within the document's budget of values that
  // ranges may add (kRangeBudget): a hostile document cannot exhaust memory.
  void ReadList(std::u16string_view value, std::u16string_view name, std::vector<int>& out);
  // The face numbers of an element under a mesh (parent): ReadList, except
  // that a range ends at the mesh's last face. The faces may follow the
  // list in the document, so the text is kept and read once the whole
  // document is (FinishDocument): a range such as "1-2000000000" then costs
  // the mesh's faces, not the range. Under any other parent: ReadList.
  void ReadMeshFaceList(std::u16string_view value, std::u16string_view name, std::vector<int>& out,
                        CxmlElement* parent);

  static constexpr std::int64_t kRangeBudget = std::int64_t(1) << 26;

protected:
  void FinishDocument() override;

private:
  // A face list waiting for its mesh's face count.
  struct PendingFaceList {
    std::vector<int>* out;    // in an element of the document being read
    const CxmlElement* mesh;  // a CdnmlMesh
    std::u16string text;
    std::u16string name, tag;  // for messages
    unsigned line;
  };

  CxmlElement* ReadKnownTag(const CxmlStartTag& tag, CxmlElement* parent, bool& known);
  void WarnForeignRoot(std::u16string_view tag);
  void WarnValue(std::u16string_view value, std::u16string_view name, const char16_t* what);
  // The warning of a range that ReadList cut.
  void WarnRangeCut(unsigned line, std::u16string_view name, std::u16string_view tag);

  const CxmlStartTag* m_tag = nullptr;  // start tag being read, for messages
  std::int64_t m_rangeBudget = kRangeBudget;
  bool m_inStartTag = false;  // inside the base's handling of an unknown start tag
  std::vector<PendingFaceList> m_pendingFaceLists;
};

}  // namespace documents
}  // namespace zp
