#include "catalog/DefaultMessages.h"

#include "catalog/CatalogTexts.h"
#include "framework/CdnMessageServer.h"
#include "framework/CdnString.h"

#include <QtCore/QCoreApplication>

namespace zp {
inline namespace catalog {

void LoadDefaultMessages() {
  CdnMessageServer& table = CdnMessageServer::Instance();
  for (const CdnCatalogEntry& entry : CatalogEntries()) {
    // translate() decodes the source as UTF-8 when no translator answers.
    table.SetMessage(entry.id, CdnString(QCoreApplication::translate("defaultMessages", entry.text)));
  }
}

}  // namespace catalog
}  // namespace zp
