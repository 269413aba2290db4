// SPDX-License-Identifier: MIT
#include "platform/gdi/fonts.h"

#include <QByteArray>

namespace plat::gdi {

namespace {

struct Substitute {
    const char* face;
    const char* family;
};

// Metric-compatible faces where one exists (Arial, Times New Roman, Courier New); the humanist
// dialog faces go to DejaVu Sans, whose proportions are closest.
constexpr Substitute g_substitutes[] = {
    {"MS Sans Serif", "Liberation Sans"},
    {"Microsoft Sans Serif", "Liberation Sans"},
    {"MS Shell Dlg", "Liberation Sans"},
    {"MS Shell Dlg 2", "Liberation Sans"},
    {"System", "Liberation Sans"},
    {"Arial", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"Arial Narrow", "Liberation Sans Narrow"},
    {"Tahoma", "DejaVu Sans"},
    {"Verdana", "DejaVu Sans"},
    {"Segoe UI", "DejaVu Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Times", "Liberation Serif"},
    {"MS Serif", "Liberation Serif"},
    {"Georgia", "DejaVu Serif"},
    {"Courier New", "Liberation Mono"},
    {"Courier", "Liberation Mono"},
    {"Lucida Console", "DejaVu Sans Mono"},
};

} // namespace

QString familyForFace(std::string_view face)
{
    if (face.empty())
        return QStringLiteral("Liberation Sans");
    QByteArray f(face.data(), qsizetype(face.size()));
    for (const Substitute& s : g_substitutes)
        if (f.compare(s.face, Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(s.family);
    return QString::fromUtf8(f);
}

} // namespace plat::gdi
