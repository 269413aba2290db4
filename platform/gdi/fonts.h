// SPDX-License-Identifier: MIT
// Face names of the system's fonts resolved to installed faces.
#pragma once

#include <string_view>

#include <QString>

namespace plat::gdi {

// The installed family that stands in for a face name: the substitution table first ("MS Sans
// Serif", "Tahoma", "Arial", ... to Liberation and DejaVu faces), else the name itself, which
// fontconfig then matches; an empty name gives the default sans face.
QString familyForFace(std::string_view face);

} // namespace plat::gdi
