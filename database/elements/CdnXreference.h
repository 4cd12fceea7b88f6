// CdnXreference (element kind 9): a reference to another project document,
// and the progress notification of a document load.
#pragma once

#include "database/elements/CdnElement.h"
#include "framework/CdnNotificationTypes.h"
#include "framework/CdnNotifier.h"
#include "framework/CdnString.h"

#include <cstdint>

namespace zp {
inline namespace database {

class CdnXreference : public CdnElementNamed {
public:
  explicit CdnXreference(std::int32_t kind = 0) : kind(kind) {}
  ~CdnXreference() override;

  CdnString GetUrl() const { return url; }
  void SetUrl(const CdnString& value) { url = value; }
  std::int32_t GetKind() const { return kind; }
  void SetKind(std::int32_t value) { kind = value; }
  CdnString GetRefProject() const { return refProject; }
  void SetRefProject(const CdnString& value) { refProject = value; }

private:
  CdnString url;
  std::int32_t kind;
  CdnString refProject;
};

// Document reference kind to kind: 1, 2, 3 kept, 4 and 5 swapped, others 0.
std::int32_t XreferenceKindFromCode(std::int32_t code);

// Progress of a document load (type 1000034, sub id 0).
class CdnLoadingXrefNotifier : public CdnNotifier {
public:
  static constexpr std::int32_t Type = kLoadingXrefNotifierType;
  CdnLoadingXrefNotifier() : CdnNotifier(Type, 0) {}
  ~CdnLoadingXrefNotifier() override;

  CdnString text;  // the project identifier
  // 1 start, 2 one step done, 5 a pass is over, 3 and 4 the end.
  std::int32_t stage = 0;
  std::int32_t total = 0;
  std::int32_t done = 0;
};

}  // namespace database
}  // namespace zp
