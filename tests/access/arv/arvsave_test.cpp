// SPDX-License-Identifier: MIT
// Saving ARV text: a save that fails leaves the previous file byte for byte and nothing beside it,
// and only a save that succeeded lets the written subtree go.
#include "tests/access/arvfixture.h"

namespace araccess::test {
namespace {

class ArvSave : public ArvTest {
protected:
    void SetUp() override
    {
        ArvTest::SetUp();
        m_branch = addBranchOfLeaves(50);
    }
    LONG branchChildren() const { return childCount(m_branch); }

    NodeId m_branch = 0;
};

TEST_F(ArvSave, FailuresKeepThePreviousFileAndTheTree)
{
    const std::string previous = "previous contents\r\n";
    put("t.arv", previous);
    std::filesystem::create_directory(file("folder"));
    const std::set<std::string> before = qmtest::ScratchDir::entries(m_scratch.path());
    struct Case {
        const char* name;
        std::string path;
        std::optional<rlim_t> sizeLimit;
        HRESULT result;
        std::string description;
    } cases[] = {
        {"missing folder",
         file("missing/t.arv"),
         {},
         HRESULT(0x80040002),
         "No such file or directory"},
        {"a folder as target", file("folder"), {}, HRESULT(0x8004001F), "Is a directory"},
        {"a write that fails", file("t.arv"), rlim_t(200), HRESULT(0x8004001F), "File too large"},
        {"empty path", "", {}, E_INVALIDARG, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HRESULT h;
        {
            std::optional<qmtest::FileSizeLimit> limit;
            if (c.sizeLimit)
                limit.emplace(*c.sizeLimit);
            h = write(c.path, m_branch, arvRemoveSubtree);
        }
        EXPECT_EQ(h, c.result);
        RaisedError e = takeError();
        EXPECT_EQ(e.description, c.description);
        if (!c.description.empty()) {
            EXPECT_EQ(e.source, "ArAccessArx.ArvArx.1");
        }
        EXPECT_EQ(contents("t.arv"), previous);
        EXPECT_EQ(qmtest::ScratchDir::entries(m_scratch.path()), before);
        EXPECT_EQ(branchChildren(), 50);
    }
}

TEST_F(ArvSave, RemovesTheSubtreeOnlyOnceTheFileIsInPlace)
{
    ASSERT_EQ(write(file("whole.arv"), 0, arvRemoveSubtree), S_OK);
    EXPECT_EQ(branchChildren(), 50) << "the whole tree is never emptied";

    ASSERT_EQ(write(file("branch.arv"), m_branch, arvRemoveSubtree), S_OK);
    EXPECT_EQ(branchChildren(), 0);
    const std::string text = contents("branch.arv");
    EXPECT_TRUE(text.find("[nodes]\r\nBranch,") != std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5 + 1 + 51 + 1 + 50 + 1);
}

// Children added since the last commit go with the subtree too (the walk over them used to stop
// at the first one removed, after the file was written).
TEST_F(ArvSave, RemovesAnUncommittedSubtree)
{
    const NodeId fresh = addChild(root(), u"Fresh");
    for (const char16_t* text : {u"a", u"b", u"c"})
        addChild(fresh, text);
    ASSERT_EQ(write(file("fresh.arv"), fresh, arvRemoveSubtree), S_OK);
    LONG count = -1;
    ASSERT_EQ(m_control->graph->get_ChildCount(fresh, &count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_NE(contents("fresh.arv").find("Fresh"), std::string::npos);
}

// A save writes through a symbolic link to the file it names.
TEST_F(ArvSave, WritesThroughASymbolicLink)
{
    put("real.arv", "old");
    std::filesystem::create_symlink(file("real.arv"), file("link.arv"));
    ASSERT_EQ(write(file("link.arv")), S_OK);
    EXPECT_TRUE(std::filesystem::is_symlink(file("link.arv")));
    EXPECT_TRUE(contents("real.arv").starts_with("ARV=1.0\r\n"));
}

} // namespace
} // namespace araccess::test
