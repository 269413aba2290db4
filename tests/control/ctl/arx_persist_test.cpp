// SPDX-License-Identifier: MIT
// The control's property stream: its exact bytes, round trips, the hosts' initial streams and
// what a damaged stream does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/com/persist.h"
#include "platform/gdi/recordingcanvas.h"
#include "platform/ole/objectrecord.h"
#include "tests/control/ctl/arxfixture.h"
#include "tests/platform/scratch.h"

namespace arbrix::test {
namespace {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

// The stream layout written out by hand, independently of the control's writer.
class StreamBuilder {
public:
    // The low byte goes first, so u16(0x1234) appends 34 12, and u32 keeps the same order over
    // four bytes. The writers return the builder itself, so a whole stream can be written as one
    // chain of calls.
    StreamBuilder& u16(std::uint16_t v)
    {
        bytes += char(v & 0xFF);
        bytes += char(v >> 8);
        return *this;
    }
    StreamBuilder& u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes += char((v >> (8 * i)) & 0xFF);
        return *this;
    }
    // A typed record puts a 16-bit VARTYPE before its value, so a colour takes 2 + 4 = 6 bytes.
    // The header fields use bare u32 calls because they carry no type.
    StreamBuilder& colour(std::uint32_t v) { return u16(VT_UI4).u32(v); }
    StreamBuilder& i4(std::int32_t v) { return u16(VT_I4).u32(std::uint32_t(v)); }
    // VARIANT_TRUE is -1, so true is written as FF FF and not as 01 00.
    StreamBuilder& boolean(bool v) { return u16(VT_BOOL).u16(v ? 0xFFFF : 0); }
    StreamBuilder& r8(double v)
    {
        u16(VT_R8);
        char raw[8];
        std::memcpy(raw, &v, 8);
        bytes.append(raw, 8);
        return *this;
    }
    StreamBuilder& text(std::u16string_view s)
    {
        // The count is in bytes and includes the closing 0: "abc" gives (3 + 1) * 2 = 8. An empty
        // text therefore still has a count of 2 and one 0 character, which is not the same as a
        // null string with a count of 0 and nothing after it.
        u16(VT_BSTR).u32(std::uint32_t((s.size() + 1) * 2));
        for (char16_t c : s)
            u16(c);
        return u16(0);
    }
    StreamBuilder& clsid(const CLSID& c)
    {
        // The 16 bytes are copied as they lie in memory, without a type; the callers write
        // VT_DISPATCH first.
        bytes.append(reinterpret_cast<const char*>(&c), sizeof c);
        return *this;
    }
    // The standard font: version 1, charset, flags, weight, size in points x 10000, name.
    StreamBuilder& font(std::string_view name, std::uint32_t size, std::uint16_t weight)
    {
        // The type and class take 2 + 16 bytes, the fixed fields 11, and the name follows. "MS
        // Sans Serif" adds 13, so its record is 42 bytes long.
        u16(VT_DISPATCH).clsid(CLSID_StdFont);
        bytes += char(1);
        u16(0);
        bytes += char(0);
        u16(weight).u32(size);
        // The length is a single byte and no closing 0 follows the name, so a name must stay below
        // 256 bytes.
        bytes += char(name.size());
        bytes += name;
        return *this;
    }
    // The record keeps its object type, but the null class means that no object data follows, so
    // it is 18 bytes long.
    StreamBuilder& noObject() { return u16(VT_DISPATCH).clsid(CLSID{}); }
    std::string bytes;
};

// A host's form template: its extent, colour and caption; everything else the same for both.
std::string hostTemplate(std::uint32_t cx, std::uint32_t cy, std::uint32_t back,
                         std::u16string_view caption)
{
    // The order of these calls is the format. Records carry a type but no property name, so
    // adding, dropping or moving one shifts the meaning of those after it.
    StreamBuilder b;
    b.u32(0x300).u32(cx).u32(cy);
    // The header fills bytes 0 to 11, the colour 12 to 17, and the caption starts at 18; the cuts
    // in the damage test rely on these offsets. The font size 82500 stands for 8.25 points.
    b.colour(back).text(caption).boolean(true).font("MS Sans Serif", 82500, 400);
    b.colour(0x02000000).colour(0x0200FFFF).i4(0).colour(0x02008C00).r8(1.0).text(u"");
    b.boolean(false).boolean(true).i4(0).i4(1).i4(0).i4(0).text(u"\\").i4(1047);
    b.i4(2).i4(0).i4(2);
    b.text(u"{4E9C3A41-E6F8-11d2-814B-00C04F6D8726}").text(u"");
    b.text(u"{4E9C3A44-E6F8-11d2-814B-00C04F6D8726}").text(u"");
    b.text(u"{4E9C3A45-E6F8-11d2-814B-00C04F6D8726}").text(u"");
    b.text(u"{4E9C3A46-E6F8-11d2-814B-00C04F6D8726}").text(u"");
    // Unlike its neighbours, this class has no second string after it. An empty one here would
    // push 8 extra bytes in front of the doubles that follow.
    b.text(u"{4E9C3A47-E6F8-11d2-814B-00C04F6D8726}");
    b.text(u"{4E9C3A48-E6F8-11d2-814B-00C04F6D8726}").text(u"");
    b.r8(1.0).r8(0.0).boolean(true).i4(0).noObject();
    return b.bytes;
}

std::string readFile(const std::string& path)
{
    // Binary mode keeps line-end bytes as they are. A file that cannot be opened reads as an empty
    // string, so the caller's comparison fails and nothing is thrown.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ArXPersist : public testing::Test {
protected:
    static std::string save(ArX* control)
    {
        ComPtr<IStream> s = plat::com::makeMemoryStream();
        // TRUE asks the control to clear its dirty flag, so a test that looks at IsDirty after a
        // load has to do so before calling this. A failed Save is recorded but does not end the
        // test.
        EXPECT_EQ(control->Save(s.get(), TRUE), S_OK);
        std::vector<BYTE> bytes;
        plat::com::memoryStreamBytes(s.get(), &bytes);
        return std::string(bytes.begin(), bytes.end());
    }
    static HRESULT load(ArX* control, const std::string& bytes)
    {
        // The stream holds just these bytes, so a shortened string ends exactly at the cut. The
        // result is returned unchecked because several callers expect a failure.
        ComPtr<IStream> s = plat::com::makeMemoryStream(bytes);
        return control->Load(s.get());
    }

    // Both members outlive the test body, and so also the controls that the tests hold as local
    // variables.
    qmtest::ScratchDir m_scratch;
    ComponentClasses m_classes;
};

TEST_F(ArXPersist, RecordsHaveTheirExactBytes)
{
    ComPtr<ArX> control = makeControl();
    // Two different values show up swapped fields: 1234 is 0x04D2, stored as D2 04 00 00, and 5678
    // is 0x162E, stored as 2E 16 00 00.
    SIZEL extent{1234, 5678};
    ASSERT_EQ(control->SetExtent(DVASPECT_CONTENT, &extent), S_OK);
    ASSERT_EQ(control->put_Caption(Bstr(u"abc")), S_OK);
    std::string bytes = save(control.get());
    // Version, extent, then BackColor (6 bytes) and the caption.
    EXPECT_EQ(bytes.substr(0, 12),
              std::string("\x00\x03\x00\x00\xD2\x04\x00\x00\x2E\x16\x00\x00", 12));
    // The caption starts at 12 + 6 = 18. The explicit length is needed because a string built from
    // the literal alone would end at its first zero byte.
    EXPECT_EQ(bytes.substr(18, 14),
              std::string("\x08\x00\x08\x00\x00\x00\x61\x00\x62\x00\x63\x00\x00\x00", 14));
    // No mouse icon: the dispatch type and a null class.
    EXPECT_EQ(bytes.substr(bytes.size() - 18), std::string("\x09\x00", 2) + std::string(16, '\0'));
    // A caption set to nothing is a null string.
    ASSERT_EQ(control->put_Caption(Bstr()), S_OK);
    bytes = save(control.get());
    // The type and a count of 0 make up the whole record; no closing 0 is written.
    EXPECT_EQ(bytes.substr(18, 6), std::string("\x08\x00\x00\x00\x00\x00", 6));
}

// The hosts' form templates ship as files; each loads and saves back byte for byte.
TEST_F(ArXPersist, TheHostsTemplatesLoadAndSaveBackUnchanged)
{
    struct Host {
        const char* file;
        std::string bytes;
        const char16_t* caption;
    };
    const Host hosts[] = {
        {"data/control-studio.stream", hostTemplate(11906, 9155, 0x02C8D0D4, u"Quillmap Studio"),
         u"Quillmap Studio"},
        {"data/control-viewer.stream", hostTemplate(11351, 7144, 0x02C0C0C0, u"Corvane Drifter"),
         u"Corvane Drifter"},
    };
    for (const Host& h : hosts) {
        SCOPED_TRACE(h.file);
        const std::string path = std::string(QM_SOURCE_DIR) + "/" + h.file;
        // With the variable set, the file is rewritten from the hand-built bytes first, so the
        // comparison below then passes by construction and shows nothing about the old file.
        if (std::getenv("QM_UPDATE_GOLDEN"))
            qmtest::ScratchDir::write(path, h.bytes);
        EXPECT_EQ(readFile(path), h.bytes);
        ComPtr<ArX> control = makeControl();
        ASSERT_EQ(load(control.get(), h.bytes), S_OK);
        Bstr caption;
        control->get_Caption(&caption);
        EXPECT_EQ(caption.view(), std::u16string_view(h.caption));
        // Loading does not count as a change. This has to come before the save, which would clear
        // the flag by itself.
        EXPECT_EQ(control->IsDirty(), S_FALSE);
        EXPECT_EQ(save(control.get()), h.bytes);
    }
}

TEST_F(ArXPersist, EveryPropertyRoundTrips)
{
    ComPtr<ArX> source = makeControl();
    FONTDESC d;
    d.lpstrName = u"Arial";
    // The size is in ten-thousandths of a point, so this is 12.34 points.
    d.cySize = CY{123400};
    d.sWeight = 700;
    d.fItalic = TRUE;
    ComPtr<IFontDisp> font;
    ASSERT_EQ(plat::ole::OleCreateFontIndirect(d, IFontDisp::iid, font.putVoid()), S_OK);
    ASSERT_EQ(source->putref_Font(font.get()), S_OK);
    ASSERT_EQ(source->put_BackColor(0x00112233), S_OK);
    ASSERT_EQ(source->put_Caption(Bstr(u"Ünïcode caption")), S_OK);
    ASSERT_EQ(source->put_Enabled(VARIANT_FALSE), S_OK);
    ASSERT_EQ(source->put_MousePointer(arCross), S_OK);
    ASSERT_EQ(source->put_AnimationSpeed(2.5), S_OK);
    ASSERT_EQ(source->put_HideSelection(VARIANT_TRUE), S_OK);
    // The client-defined style has to be set before the fraction and the orientation, since a
    // fixed style refuses values other than its own.
    ASSERT_EQ(source->put_LayoutStyle(arClientDefined), S_OK);
    ASSERT_EQ(source->put_LayoutFraction(0.6), S_OK);
    ASSERT_EQ(source->put_LayoutOrientation(45), S_OK);
    ASSERT_EQ(source->put_LabelEdit(arManual), S_OK);
    ASSERT_EQ(source->put_OLEDropMode(arOleDropManual), S_OK);
    ASSERT_EQ(source->put_PathSeparator(Bstr(u"::")), S_OK);
    ASSERT_EQ(source->put_Style(arAll), S_OK);
    ASSERT_EQ(source->put_LinkShape(arAlwaysCurves), S_OK);
    ASSERT_EQ(source->put_TextSizeMode(arFitToThumbnail), S_OK);
    ASSERT_EQ(source->put_MathHost(Bstr(u"elsewhere")), S_OK);
    ASSERT_EQ(source->put_ToolTips(VARIANT_FALSE), S_OK);
    ASSERT_EQ(source->put_UIMode(arTesselMode), S_OK);
    const std::string bytes = save(source.get());

    ComPtr<ArX> target = makeControl();
    ASSERT_EQ(load(target.get(), bytes), S_OK);
    // Equal bytes cover all written records at once, but a value left out of the stream by the
    // writer would go unnoticed. The checks below therefore read some properties directly.
    EXPECT_EQ(save(target.get()), bytes);
    double orientation = 0;
    target->get_LayoutOrientation(&orientation);
    // The angle goes through radians, so an exact comparison with 45 could fail on rounding.
    EXPECT_NEAR(orientation, 45, 1e-9);
    ComPtr<IFontDisp> loaded;
    target->get_Font(loaded.put());
    // The loaded font is another object, so the two are compared by value and not by pointer.
    EXPECT_EQ(loaded.as<IFont>()->IsEqual(font.as<IFont>().get()), S_OK);
    EXPECT_EQ(target->extent(), source->extent());
}

TEST_F(ArXPersist, ADamagedStreamStopsWhereItIsDamaged)
{
    const std::string good = hostTemplate(1000, 2000, 0x02C8D0D4, u"Quillmap Studio");
    struct Case {
        const char* name;
        std::string bytes;
        HRESULT answer;
        bool backColourApplied;
        bool captionApplied;
    };
    // BackColor ends at 18; the caption record (type, count, 15 characters and the 0) at 56.
    std::string newer = good;
    // The first four bytes become 01 03 00 00, which reads as 0x301 where 0x300 is expected. The
    // load stops there, before any property is applied.
    newer[0] = '\x01';
    std::string unknownObject = hostTemplate(1000, 2000, 0x02C8D0D4, u"Quillmap Studio");
    {
        // The font record's class becomes one nobody serves.
        const std::size_t at = unknownObject.find(
            std::string(reinterpret_cast<const char*>(&CLSID_StdFont), sizeof(CLSID)));
        ASSERT_NE(at, std::string::npos);
        // Flipping bits in one byte changes the class but not the record's length, so the failure
        // comes from the class and not from misplaced data.
        unknownObject[at] ^= 0x55;
    }
    // The path takes the place of the first empty text after the double in the templates. The
    // stream ends right behind it, so E_FAIL instead of a read fault shows that the load stopped
    // at the file and did not go on to the next record.
    StreamBuilder missingFile;
    missingFile.u32(0x300).u32(1).u32(1).colour(0x02C8D0D4).text(u"X").boolean(true);
    missingFile.font("MS Sans Serif", 82500, 400).colour(0).colour(0).i4(0).colour(0).r8(1.0);
    missingFile.text(u"/nonexistent/tree.xml");
    // Properties are applied as they are read and are not rolled back. A cut at 15 falls inside
    // the colour, so nothing is set; at 40 the colour is set but not the caption; at 56 both are,
    // and reading the next record fails.
    const Case cases[] = {
        {"a newer version", newer, E_FAIL, false, false},
        {"cut inside the header", good.substr(0, 7), STG_E_READFAULT, false, false},
        {"cut inside the first record", good.substr(0, 15), STG_E_READFAULT, false, false},
        {"cut inside the caption", good.substr(0, 40), STG_E_READFAULT, true, false},
        {"cut after the caption", good.substr(0, 56), STG_E_READFAULT, true, true},
        {"an object of an unknown class", unknownObject, E_FAIL, true, true},
        {"a data file that does not exist", missingFile.bytes, E_FAIL, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<ArX> control = makeControl();
        EXPECT_EQ(load(control.get(), c.bytes), c.answer);
        OLE_COLOR back = 0;
        control->get_BackColor(&back);
        // Both sides are booleans, so one line covers the applied and the unapplied case. It works
        // because an untouched control has another colour, just as its caption starts with
        // "Arbrix".
        EXPECT_EQ(back == 0x02C8D0D4u, c.backColourApplied);
        Bstr caption;
        control->get_Caption(&caption);
        EXPECT_EQ(!caption.view().starts_with(u"Arbrix"), c.captionApplied);
        // Whatever was read, the control still paints.
        plat::gdi::RecordingCanvas canvas;
        RECT bounds{0, 0, 50, 50};
        EXPECT_EQ(control->Draw(DVASPECT_CONTENT, canvas.hdc(), &bounds), S_OK);
    }

    // A component class that is no class identifier stops the load there.
    std::string bad = good;
    // These are bare characters without type or count, so the search matches inside the text
    // record.
    StreamBuilder mathClass;
    for (char16_t c : std::u16string_view(u"{4E9C3A46"))
        mathClass.u16(c);
    const std::size_t at = bad.find(mathClass.bytes);
    ASSERT_NE(at, std::string::npos);
    // Two bytes on is the second character, so "{4E9C" becomes "{XE9C". The count still fits and
    // the record reads in full; it is the text itself that is refused.
    bad[at + 2] = 'X';
    ComPtr<ArX> control = makeControl();
    EXPECT_EQ(load(control.get(), bad), E_FAIL);
    Bstr math;
    control->get_MathGUID(&math);
    // The refused text is not stored, and the control keeps the class it started with.
    EXPECT_EQ(math.view(), u"{4E9C3A46-E6F8-11d2-814B-00C04F6D8726}");
}

// Every cut of a good stream is refused, and the control stays usable.
TEST_F(ArXPersist, EveryTruncationOfATemplateFails)
{
    const std::string good = hostTemplate(11906, 9155, 0x02C8D0D4, u"Quillmap Studio");
    // One control takes all the failed loads in turn, so leftovers from one attempt must not
    // disturb the next or the full load at the end.
    ComPtr<ArX> control = makeControl();
    // This includes the empty stream and cuts that fall exactly between two records; those fail
    // too, because the control expects the complete list of records.
    for (std::size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_TRUE(FAILED(load(control.get(), good.substr(0, length))));
    }
    EXPECT_EQ(load(control.get(), good), S_OK);
    plat::gdi::RecordingCanvas canvas;
    RECT bounds{0, 0, 50, 50};
    EXPECT_EQ(control->Draw(DVASPECT_CONTENT, canvas.hdc(), &bounds), S_OK);
}

// A stream that names no font (a control saved before it had a site) and no mouse icon.
TEST_F(ArXPersist, NullObjectsLoadAndTheControlStillPaints)
{
    std::string good = hostTemplate(1000, 1000, 0x02FFFFFF, u"No font");
    const std::string fontRecord =
        std::string("\x09\x00", 2) +
        std::string(reinterpret_cast<const char*>(&CLSID_StdFont), sizeof(CLSID));
    const std::size_t at = good.find(fontRecord);
    ASSERT_NE(at, std::string::npos);
    // The font record (type, class, 11 bytes and "MS Sans Serif") becomes "no object".
    good.replace(at, 2 + 16 + 11 + 13, std::string("\x09\x00", 2) + std::string(16, '\0'));
    ComPtr<ArX> control = makeControl();
    ASSERT_EQ(load(control.get(), good), S_OK);
    ComPtr<IFontDisp> font;
    control->get_Font(font.put());
    // The missing font stays missing after the load; no default takes its place, and the drawing
    // below has to cope with that.
    EXPECT_FALSE(font);
    plat::gdi::RecordingCanvas canvas;
    RECT bounds{0, 0, 50, 50};
    EXPECT_EQ(control->Draw(DVASPECT_CONTENT, canvas.hdc(), &bounds), S_OK);
    EXPECT_EQ(control->drawCount(), 1);
}

TEST_F(ArXPersist, StoragesHoldTheStreamAsContentsAndDirtinessFollowsChanges)
{
    ComPtr<ArX> control = makeControl();
    ASSERT_EQ(control->InitNew(), S_OK);
    EXPECT_EQ(control->IsDirty(), S_FALSE);
    ASSERT_EQ(control->put_Caption(Bstr(u"changed")), S_OK);
    EXPECT_EQ(control->IsDirty(), S_OK);

    ComPtr<IStorage> storage = plat::com::makeMemoryStorage();
    ASSERT_EQ(control->Save(storage.get(), FALSE), S_OK);
    // The storage save leaves the control unmodified even though it was passed FALSE and nothing
    // calls SaveCompleted.
    EXPECT_EQ(control->IsDirty(), S_FALSE);
    ComPtr<IStream> contents;
    ASSERT_EQ(storage->OpenStream(u"Contents", STGM_READ | STGM_SHARE_EXCLUSIVE, contents.put()),
              S_OK);
    ComPtr<ArX> other = makeControl();
    ASSERT_EQ(other->Load(storage.get()), S_OK);
    Bstr caption;
    other->get_Caption(&caption);
    EXPECT_EQ(caption.view(), u"changed");
    ULARGE_INTEGER size;
    ASSERT_EQ(other->GetSizeMax(&size), S_OK);
    // The size is exact for the current state and not a rough upper bound, so it has to follow any
    // change to the stream's layout.
    EXPECT_EQ(size.QuadPart, save(other.get()).size());
    CLSID clsid{};
    ASSERT_EQ(other->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_ArX);
    // A storage without a "Contents" stream is reported as a missing file, not as a read fault.
    ComPtr<IStorage> empty = plat::com::makeMemoryStorage();
    EXPECT_EQ(other->Load(empty.get()), STG_E_FILENOTFOUND);
}

} // namespace
} // namespace arbrix::test
