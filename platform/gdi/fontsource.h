// SPDX-License-Identifier: MIT
// Font sources: the installed font faces by script, and the sizes a face offers on a device.
//
//   const plat::gdi::FontSource& fonts = plat::gdi::systemFontSource();
//   for (const plat::gdi::FontFace& f : fonts.faces(DEFAULT_CHARSET))
//       list << f.face + " (" + f.script + ")";
//   for (const plat::gdi::FaceFont& font : fonts.fontsOfFace(QStringLiteral("DejaVu Sans")))
//       if (font.kind == plat::gdi::kFontKindRaster) ...   // one bitmap size
//
// The system source reads fontconfig. A face is listed once for every script it serves: the
// Windows code pages 1250-1258 whose letters in 0xA0-0xFF the face covers (Western first). A face
// that covers none of them is listed once as a symbol face. The fake source answers what a test
// gives it.
#pragma once

#include <map>
#include <vector>

#include <QString>

#include "platform/gdi/gdi.h"

// Character sets of font descriptions.
inline constexpr BYTE SYMBOL_CHARSET = 2;
inline constexpr BYTE MAC_CHARSET = 77;
inline constexpr BYTE GREEK_CHARSET = 161;
inline constexpr BYTE TURKISH_CHARSET = 162;
inline constexpr BYTE VIETNAMESE_CHARSET = 163;
inline constexpr BYTE HEBREW_CHARSET = 177;
inline constexpr BYTE ARABIC_CHARSET = 178;
inline constexpr BYTE BALTIC_CHARSET = 186;
inline constexpr BYTE RUSSIAN_CHARSET = 204;
inline constexpr BYTE EASTEUROPE_CHARSET = 238;

// Pitch (low bits) and family (high bits) of a face.
inline constexpr BYTE DEFAULT_PITCH = 0;
inline constexpr BYTE FIXED_PITCH = 1;
inline constexpr BYTE VARIABLE_PITCH = 2;
inline constexpr BYTE FF_DONTCARE = 0x00;
inline constexpr BYTE FF_MODERN = 0x30;

namespace plat::gdi {

// Kinds of a face or of one of its fonts.
inline constexpr DWORD kFontKindOther = 0;        // scalable, neither TrueType nor CFF
inline constexpr DWORD kFontKindRaster = 0x100;   // a bitmap font
inline constexpr DWORD kFontKindTrueType = 0x300; // TrueType or CFF outlines

// One face in one script.
struct FontFace {
    QString face;
    QString script; // "Western", "Cyrillic", ...; may be empty
    BYTE charSet = 0;
    BYTE pitchAndFamily = 0;
    DWORD kind = kFontKindOther;
    friend bool operator==(const FontFace&, const FontFace&) = default;
};

// One font of a face on a device: a bitmap font has one size, a scalable font every size.
struct FaceFont {
    DWORD kind = kFontKindOther;
    LONG cellHeight = 0;      // pixels, bitmap fonts only
    LONG internalLeading = 0; // pixels, bitmap fonts only
};

class FontSource {
public:
    virtual ~FontSource();

    // The faces in `charSet` (DEFAULT_CHARSET: in every script) in enumeration order: faces
    // sorted, and each face's scripts in a fixed order.
    virtual std::vector<FontFace> faces(BYTE charSet) const = 0;
    // The fonts of `face` in the order the source reports them; empty for an unknown face.
    virtual std::vector<FaceFont> fontsOfFace(const QString& face) const = 0;
    // Whether the system writes double-byte characters (its vertical "@" faces are then hidden).
    virtual bool isDbcs() const { return false; }
};

// The installed fonts, read through fontconfig on first use and kept for the process. The
// source lives as long as the process.
const FontSource& systemFontSource();

// A source that answers what it is given, in the order given.
class FakeFontSource : public FontSource {
public:
    // Adds one face in one script; faces come back in the order they were added.
    void addFace(FontFace face) { m_faces.push_back(std::move(face)); }
    // Adds one font of `face`.
    void addFont(const QString& face, FaceFont font) { m_fonts[face].push_back(font); }
    void setDbcs(bool on) { m_dbcs = on; }

    std::vector<FontFace> faces(BYTE charSet) const override;
    std::vector<FaceFont> fontsOfFace(const QString& face) const override;
    bool isDbcs() const override { return m_dbcs; }

private:
    std::vector<FontFace> m_faces;
    std::map<QString, std::vector<FaceFont>> m_fonts;
    bool m_dbcs = false;
};

} // namespace plat::gdi
