// SPDX-License-Identifier: MIT
// The node data's text store: short texts share chunks by size, with a free list each; long
// ones keep a heap block. Every length must read back byte for byte, and a reused block must
// never be one a live text still holds.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "control/data/records.h"
#include "datafixture.h"

using namespace arbrix;
using namespace arbrix::internal;
using namespace qmtest;

namespace {

// Lengths at the edges of the block sizes (a block holds a 4-byte length, the bytes and a
// zero, rounded up to 8; blocks past 64 bytes are heap blocks), and well past them.
const std::vector<std::size_t> kLengths = {0,  1,  3,  4,  7,  8,  9,   11,  12,
                                           56, 58, 59, 60, 61, 64, 300, 5000};

// `n` bytes that tell one text from another: embedded zeros, bytes above 0x7F, and `seed`
// in every position so that a block overwritten by another text of the same length shows.
std::string pattern(std::size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i % 5 == 2 ? 0 : (seed * 131 + i * 7 + 1) % 256);
    return s;
}

TEST(TextPool, EveryLengthReadsBackExactlyWhileAllAreLive)
{
    TextPool pool;
    std::vector<std::pair<std::uint32_t, std::string>> live;
    // Two texts of each length, so neighbouring blocks of one size class are both in use.
    for (unsigned copy = 0; copy < 2; ++copy)
        for (std::size_t n : kLengths) {
            std::string text = pattern(n, copy * 100 + static_cast<unsigned>(n));
            live.emplace_back(pool.add(text), std::move(text));
        }
    for (const auto& [ref, text] : live) {
        SCOPED_TRACE(text.size());
        EXPECT_NE(ref, TextPool::kNull);
        EXPECT_EQ(ref == TextPool::kEmpty, text.empty());
        EXPECT_EQ(pool.view(ref), text);
    }
    // The pool goes with its texts live: pooled and heap blocks alike are freed (leak check).
}

TEST(TextPool, ReusedBlocksNeverAliasLiveTexts)
{
    // Set A, set B of the same size, free A, set C: B stays, C reads as itself.
    for (std::size_t n : kLengths) {
        SCOPED_TRACE(n);
        TextPool pool;
        const std::string a = pattern(n, 1), b = pattern(n, 2), c = pattern(n, 3);
        const std::uint32_t refA = pool.add(a);
        const std::uint32_t refB = pool.add(b);
        pool.release(refA);
        pool.release(refA); // a second release of the same reference is ignored
        const std::uint32_t refC = pool.add(c);
        const std::uint32_t refD = pool.add(a);
        EXPECT_EQ(pool.view(refB), b);
        EXPECT_EQ(pool.view(refC), c);
        EXPECT_EQ(pool.view(refD), a);
    }

    // Many texts of all sizes made and freed in random order, past several chunks of a size
    // class, against a model of what each live reference holds.
    TextPool pool;
    std::map<std::uint32_t, std::string> model;
    std::mt19937 random(7);
    for (unsigned step = 0; step < 6000; ++step) {
        if (model.empty() || random() % 3 != 0) {
            const std::size_t n = random() % 8 == 0 ? 60 + random() % 100 : random() % 60;
            std::string text = pattern(n, step);
            const std::uint32_t ref = pool.add(text);
            if (ref == TextPool::kEmpty)
                continue;
            ASSERT_TRUE(model.emplace(ref, std::move(text)).second) << "reference handed out twice";
        } else {
            auto it = model.begin();
            std::advance(it, random() % model.size());
            pool.release(it->first);
            model.erase(it);
        }
        if (step % 500 == 499) {
            for (const auto& [ref, text] : model)
                ASSERT_EQ(pool.view(ref), text) << "step " << step << ", length " << text.size();
        }
    }
    for (const auto& [ref, text] : model)
        EXPECT_EQ(pool.view(ref), text);
}

TEST(RecordStoreText, SetReplaceAndClearAcrossEverySizePair)
{
    RecordStore store;
    const NodeInfoHandle h = store.createHandle();
    NodeDataRecord* r = store.node(h);
    ASSERT_NE(r, nullptr);
    // A neighbour text in another field and another record, which no change may touch.
    const std::string tip = pattern(20, 99);
    const std::string_view tipView(tip);
    store.setText(*r, TextField::ToolTip, &tipView);
    NodeDataRecord* other = store.node(store.createHandle());
    const std::string otherText = pattern(59, 98);
    const std::string_view otherView(otherText);
    store.setText(*other, TextField::Text, &otherView);

    EXPECT_EQ(store.text(*r, TextField::Text), std::nullopt);
    for (std::size_t from : kLengths)
        for (std::size_t to : kLengths) {
            SCOPED_TRACE(testing::Message() << from << " -> " << to);
            const std::string first = pattern(from, 1), second = pattern(to, 2);
            const std::string_view firstView(first), secondView(second);
            store.setText(*r, TextField::Text, &firstView);
            ASSERT_EQ(store.text(*r, TextField::Text), firstView);
            store.setText(*r, TextField::Text, &secondView);
            ASSERT_EQ(store.text(*r, TextField::Text), secondView);
            store.setText(*r, TextField::Text, nullptr);
            ASSERT_EQ(store.text(*r, TextField::Text), std::nullopt);
        }
    EXPECT_EQ(store.text(*r, TextField::ToolTip), tipView);
    EXPECT_EQ(store.text(*other, TextField::Text), otherView);
    // The empty text is set, not "not set".
    const std::string_view empty;
    store.setText(*r, TextField::Tag, &empty);
    EXPECT_EQ(store.text(*r, TextField::Tag), std::string_view());
    // Deleting the handle frees its texts; a new record starts with none.
    store.deleteHandle(h);
    NodeDataRecord* again = store.node(store.createHandle());
    for (TextField f : {TextField::ToolTip, TextField::Text, TextField::Text2, TextField::Tag})
        EXPECT_EQ(store.text(*again, f), std::nullopt);
    EXPECT_EQ(store.text(*other, TextField::Text), otherView);
}

// Node and link records across several chunks: made, some freed, made again; the freed ones
// come back with their defaults, and none of the others changes.
TEST(RecordStoreRecords, ReusedRecordsStartAsDefaultsAndLiveOnesKeepTheirValues)
{
    RecordStore store;
    constexpr std::uint32_t kCount = 3 * 4096 + 5;
    std::vector<NodeInfoHandle> handles(kCount);
    const auto stampOf = [](std::uint32_t i) { return static_cast<float>(i % 997) / 997.0f; };
    const std::string label = pattern(9, 4);
    const std::string_view labelView(label);
    for (std::uint32_t i = 0; i < kCount; ++i) {
        handles[i] = store.createHandle();
        if (i % 2 == 0) {
            NodeDataRecord* r = store.node(handles[i]);
            ASSERT_NE(r, nullptr);
            r->quantity = stampOf(i);
            r->flags = i;
            r->fillColour = static_cast<std::uint8_t>(i);
            store.setText(*r, TextField::Text, &labelView);
        } else {
            LinkDataRecord* l = store.link(handles[i]);
            ASSERT_NE(l, nullptr);
            l->style = i;
            l->colour = static_cast<std::uint8_t>(i);
        }
    }
    // A handle holds one kind of record only.
    EXPECT_EQ(store.link(handles[0]), nullptr);
    EXPECT_EQ(store.node(handles[1]), nullptr);

    std::mt19937 random(5);
    std::vector<bool> freed(kCount, false);
    for (std::uint32_t k = 0; k < kCount / 3; ++k) {
        const std::uint32_t i = random() % kCount;
        if (!freed[i])
            store.deleteHandle(handles[i]);
        freed[i] = true;
    }
    for (std::uint32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(store.kind(handles[i]) == RecordStore::Kind::Free, freed[i]) << i;
    for (std::uint32_t i = 0; i < kCount; ++i) {
        if (!freed[i])
            continue;
        handles[i] = store.createHandle();
        if (i % 2 == 0) {
            const NodeDataRecord* r = store.node(handles[i]);
            ASSERT_NE(r, nullptr);
            ASSERT_TRUE(r->quantity == 0 && r->flags == kNodeGlobalMask && r->fillColour == 0 &&
                        !r->images && r->texts == (std::array<std::uint32_t, 4>{}))
                << i;
        } else {
            const LinkDataRecord* l = store.link(handles[i]);
            ASSERT_NE(l, nullptr);
            ASSERT_TRUE(l->style == 0 && l->colour == 0 && l->flags == kLinkGlobalMask &&
                        l->thickness == 1 && !l->clientData)
                << i;
        }
    }
    for (std::uint32_t i = 0; i < kCount; ++i) {
        if (freed[i])
            continue;
        if (i % 2 == 0) {
            const NodeDataRecord* r = store.node(handles[i]);
            ASSERT_TRUE(r->quantity == stampOf(i) && r->flags == i &&
                        r->fillColour == static_cast<std::uint8_t>(i) &&
                        store.text(*r, TextField::Text) == labelView)
                << i;
        } else {
            const LinkDataRecord* l = store.link(handles[i]);
            ASSERT_TRUE(l->style == i && l->colour == static_cast<std::uint8_t>(i)) << i;
        }
    }
}

// The same sizes through the node data's own texts, as UTF-16: characters of one to four
// UTF-8 bytes put a text's stored length on each side of the block-size edges.
using RecordTexts = DataFixture;

TEST_F(RecordTexts, Utf16TextsAtTheSizeEdgesReadBackExactly)
{
    const std::u16string euro = u"\u20ac";       // 3 bytes in UTF-8
    const std::u16string clef = u"\U0001D11E";   // 4 bytes, a surrogate pair
    const std::u16string withZero(u"a\0b\0", 4); // embedded zeros are kept
    const std::u16string s58 = std::u16string(18, u'\u00e9') + std::u16string(22, u'x'); // 58
    const std::vector<std::u16string> texts = {
        u"",
        u"x",
        withZero,
        u"ab" + clef + u"c",            // 7 bytes
        clef + clef,                    // 8
        u"abc" + clef + u"\u00e9",      // 9
        s58,                            // 58
        s58 + u"y",                     // 59
        s58 + u"\u00e9",                // 60
        s58 + euro,                     // 61
        std::u16string(200, u'\u4e2d'), // 600
    };
    // Each text replaces the one before (longer, then shorter at the end), read back as set.
    for (const std::u16string& t : texts) {
        SCOPED_TRACE(Bstr(t).toUtf8().size());
        ASSERT_EQ(data->put_Text(b, Bstr(t)), S_OK);
        ASSERT_EQ(data->put_ToolTipText(c, Bstr(t + u"!")), S_OK);
        Bstr out;
        ASSERT_EQ(data->get_Text(b, &out), S_OK);
        ASSERT_FALSE(out.isNull());
        EXPECT_EQ(std::u16string(out.view()), t);
        ASSERT_EQ(data->get_ToolTipText(c, &out), S_OK);
        EXPECT_EQ(std::u16string(out.view()), t + u"!");
    }
    ASSERT_EQ(data->put_Text(b, Bstr(texts[6])), S_OK);
    // A null text clears it.
    ASSERT_EQ(data->put_Text(b, Bstr()), S_OK);
    Bstr out = Bstr::fromBytes("keep");
    ASSERT_EQ(data->get_Text(b, &out), S_OK);
    EXPECT_TRUE(out.isNull());
}

} // namespace
