// Headers precompiled for the larger libraries (DN_PCH): the standard
// library's most used parts and, for a library that links them, the Qt
// modules' common classes (the modules' own definitions tell which).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(QT_CORE_LIB)
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#endif
#if defined(QT_GUI_LIB)
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#endif
#if defined(QT_WIDGETS_LIB)
#include <QtWidgets/QDialog>
#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>
#endif
