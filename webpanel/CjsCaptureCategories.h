// The service's capture categories, in the order they are offered: the
// display name the user picks and the service's category number that the
// scene description turns into the category's name (jsinterop::GetCategoryName).
// The wizard's submit dialog and the web panel's publish form offer these.
#pragma once

#include <QtCore/QString>

#include <array>

namespace zp {
inline namespace webpanel {

struct CjsCaptureCategory {
  const char* name;  // untranslated display name
  int id;            // the service's category number (not consecutive)
};

extern const std::array<CjsCaptureCategory, 18> kCjsCaptureCategories;

// The categories as the publish form reads them: a JSON array of
// {"id": "<number>", "name": "<display name>"}, in the order above.
QString CjsCaptureCategoriesJson();

}  // namespace webpanel
}  // namespace zp
