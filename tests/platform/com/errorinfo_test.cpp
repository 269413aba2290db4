// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <thread>

#include "platform/com/comptr.h"
#include "platform/com/errorinfo.h"

namespace {

using namespace plat::com;

// Checks the per-thread record that carries a failure's description, source and interface id
// alongside its result code. Reporting stores the record and taking it removes it, so each error
// is seen at most once. The tests cover the direct functions, the COM object form and the
// separation between threads.
constexpr IID kIid = guid("6B1C2A10-0000-4000-8000-000000000010");

TEST(ErrorInfo, ReportedErrorIsTakenOnceWithItsFields)
{
    // Returning the code it was given lets a failing member report and return in one statement.
    EXPECT_EQ(reportError(E_INVALIDARG, kIid, u"Invalid Node ID", u"Arbrix2.ArGraph.1"),
              E_INVALIDARG);
    ErrorRecord e;
    ASSERT_TRUE(takeErrorInfo(e));
    EXPECT_EQ(e.iid, kIid);
    EXPECT_EQ(e.description.view(), u"Invalid Node ID");
    EXPECT_EQ(e.source.view(), u"Arbrix2.ArGraph.1");
    EXPECT_FALSE(takeErrorInfo(e));
}

TEST(ErrorInfo, ObjectRoundTripAndClear)
{
    // A bogus non-null value, never dereferenced, which shows that the call sets the pointer to
    // null when there is no record.
    IErrorInfo* p = reinterpret_cast<IErrorInfo*>(1);
    EXPECT_EQ(GetErrorInfo(0, &p), S_FALSE);
    EXPECT_EQ(p, nullptr);

    reportError(E_FAIL, kIid, u"boom", u"src");
    ASSERT_EQ(GetErrorInfo(0, &p), S_OK);
    // GetErrorInfo hands over a reference, so the pointer is adopted without adding another.
    ComPtr<IErrorInfo> info = ComPtr<IErrorInfo>::adopt(p);
    EXPECT_EQ(GetErrorInfo(0, &p), S_FALSE); // taking clears the thread's record
    Bstr d;
    GUID g;
    info->GetDescription(&d);
    info->GetGUID(&g);
    EXPECT_EQ(d.view(), u"boom");
    EXPECT_EQ(g, kIid);

    // Handing the object back restores the record; null and clearErrorInfo drop it.
    EXPECT_EQ(SetErrorInfo(0, info.get()), S_OK);
    ErrorRecord e;
    ASSERT_TRUE(takeErrorInfo(e));
    EXPECT_EQ(e.source.view(), u"src");
    // Stores the record again so that the null call below has something to remove.
    SetErrorInfo(0, info.get());
    SetErrorInfo(0, nullptr);
    EXPECT_FALSE(takeErrorInfo(e));
    reportError(E_FAIL, kIid, u"x", u"y");
    clearErrorInfo();
    EXPECT_FALSE(takeErrorInfo(e));
}

TEST(ErrorInfo, EachThreadHasItsOwn)
{
    reportError(E_FAIL, kIid, u"main", u"");
    bool otherSaw = true;
    // The join makes it safe to read otherSaw and to let the lambda refer to locals of the test.
    std::thread([&] {
        ErrorRecord e;
        otherSaw = takeErrorInfo(e);
    }).join();
    EXPECT_FALSE(otherSaw);
    ErrorRecord e;
    ASSERT_TRUE(takeErrorInfo(e));
    EXPECT_EQ(e.description.view(), u"main");
}

} // namespace
