/*
 * Holds the fixed category table and writes it as compact JSON, keeping the table's order.
 */
#include "webpanel/CjsCaptureCategories.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace zp {
inline namespace webpanel {

// The size must match the rows: with fewer, the rest would be filled with null names and id 0.
// Look ids up here instead of computing them, as 920273 is followed by 920275.
const std::array<CjsCaptureCategory, 18> kCjsCaptureCategories = {{
    {"Aircraft", 920258},
    {"Animals", 920260},
    {"Architecture", 920261},
    {"Characters", 920262},
    {"Collection", 920263},
    {"Containers", 920264},
    {"Electronics", 920265},
    {"Food", 920266},
    {"Furnishings", 920267},
    {"Industrial", 920268},
    {"Plant", 920269},
    {"Science", 920270},
    {"Spacecraft", 920271},
    {"Sports & Hobbies", 920272},
    {"Vehicle", 920273},
    {"Watercraft", 920275},
    {"Weapons & Armor", 920227},
    {"Geometric Shapes", 920380},
}};

QString CjsCaptureCategoriesJson() {
  QJsonArray list;
  // Ids become strings, so the first element is {"id":"920258","name":"Aircraft"}.
  for (const CjsCaptureCategory& category : kCjsCaptureCategories)
    list.append(QJsonObject{{QStringLiteral("id"), QString::number(category.id)},
                            {QStringLiteral("name"), QString::fromUtf8(category.name)}});
  return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

}  // namespace webpanel
}  // namespace zp
