// SPDX-License-Identifier: MIT
#include "control/module/errors.h"

#include <set>

#include <gtest/gtest.h>

#include "arbrix/typelib.h"
#include "control/module/classes.h"
#include "platform/com/errorinfo.h"

using namespace arbrix;

namespace {

// Checks how the module turns an error number into a result code, a message and an error record
// naming the interface and source, and checks the class table that supplies the ProgIDs. The
// functions are called directly, with no registration. Where a source depends on a class outside
// the table, the ProgID lookup is replaced for part of the test.
struct ErrorCase {
    LONG id;
    HRESULT expected;
    const char16_t* text;
};

TEST(ModuleErrors, CodesAndMessages) {
    const ErrorCase cases[] = {
        {arTypeMismatch, hr(0x80040005),
         u"Attempt to evaluate a VARIANT record resulted in a type mismatch"},
        {arInvalidNodeID, hr(0x80042002), u"Invalid Node ID"},
        {arLinkAlreadyExists, hr(0x80042004),
         u"There is already a link between the specified nodes"},
        {arCantRemoveRootLink, hr(0x80042007), u"The root link cannot be removed"},
        {arSurrogateNodeIsAlwaysLeafNode, hr(0x80042017),
         u"Surrogate Node is always a leaf node. "},
        {arNoInterface, hr(0x80044002),
         u"A needed COM Interface was not found execution could not continue"},
        {arFail, hr(0x80044005), u"The method failed."},
        {kInvalidParentNodeMessage, hr(0x80044007), u"Invalid Parent Node!  "},
        {kInvalidChildNodeMessage, hr(0x80044008), u"Invalid Child Node!"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.id);
        // The call returns the code and also leaves an error record behind, so the record has to
        // be taken in the same pass, before the next case reports its own.
        EXPECT_EQ(reportModuleError(c.id, IID_IArX, classSource(CLSID_ArX)), c.expected);
        plat::com::ErrorRecord e;
        ASSERT_TRUE(plat::com::takeErrorInfo(e));
        EXPECT_EQ(e.iid, IID_IArX);
        EXPECT_EQ(e.description.view(), std::u16string_view(c.text));
        EXPECT_EQ(e.source.view(), u"Arbrix2.ArX.1");
        EXPECT_TRUE(e.helpFile.isNull());
        EXPECT_EQ(e.helpContext, 0u);
    }
}

TEST(ModuleErrors, EveryEnumeratorHasItsMessage) {
    const LONG ids[] = {5,     11,    14,    87,    100,   8193,  8194, 8195, 8196, 8197,
                        8198,  8199,  8200,  8201,  8202,  8203,  8204, 8205, 8206, 8207,
                        8208,  8209,  8210,  8211,  8212,  8213,  8214, 8215, 8216, 8217,
                        16385, 16386, 16389, 16390, 16391, 16392, 8192};
    for (LONG id : ids)
        EXPECT_TRUE(moduleString(id).has_value()) << id;
    // A number between two valid ones, 5 and 11, must give no value rather than a neighbour's
    // message or an empty string.
    EXPECT_FALSE(moduleString(6).has_value());
}

// The installation's class is not registered here, so the graph's path sets no source at all.
TEST(ModuleErrors, InstallationPathHasNoSourceUnlessRegistered) {
    EXPECT_EQ(reportModuleError(arInvalidLinkID, IID_IArGraph, kInstallationSource),
              hr(0x80042003));
    plat::com::ErrorRecord e;
    ASSERT_TRUE(plat::com::takeErrorInfo(e));
    EXPECT_EQ(e.iid, IID_IArGraph);
    EXPECT_TRUE(e.source.isNull());

    ProgIdLookup previous = setProgIdLookup([](const CLSID& c) -> std::optional<std::u16string> {
        if (c == CLSID_ArInstallation)
            return u"Corvane.Installation.1";
        return std::nullopt;
    });
    reportModuleError(arInvalidLinkID, IID_IArGraph, kInstallationSource);
    ASSERT_TRUE(plat::com::takeErrorInfo(e));
    EXPECT_EQ(e.source.view(), u"Corvane.Installation.1");
    // The lookup is shared by the whole program, so leaving the replacement in place would change
    // the sources that later tests see.
    setProgIdLookup(previous);
}

// The property pages write no ProgID under their class key, so their own path has no source.
TEST(ModuleErrors, PagesHaveNoProgIdUnderTheirClass) {
    EXPECT_FALSE(progIdFromClsid(CLSID_ArPropGeneral));
    EXPECT_EQ(progIdFromClsid(CLSID_ArImages), std::u16string(u"Arbrix2.ArImages.1"));
}

TEST(ClassTable, SeventeenDistinctRowsInOrder) {
    auto rows = classTable();
    ASSERT_EQ(rows.size(), 17u);
    // A set drops duplicates, so a size equal to the row count shows that no two rows have the
    // same class identifier.
    std::set<GUID> ids;
    for (const ClassRow& r : rows)
        ids.insert(*r.clsid);
    EXPECT_EQ(ids.size(), 17u);
    // Spot checks at fixed positions guard the order of the table, so moving a row makes them
    // fail.
    EXPECT_EQ(*rows[0].clsid, CLSID_ArX);
    EXPECT_EQ(rows[5].versionIndependentProgId, u"Arbrix2.ArMath");
    EXPECT_FALSE(rows[4].programmable);
    EXPECT_EQ(findClass(CLSID_ArSurrogateNodes)->progId, u"Arbrix2.ArSurrogateNodes.1");
}

} // namespace
