// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <curl/curl.h>

#include "platform/net/ineterrors.h"

namespace {

using namespace plat::net;

// Modules turn a code into a message id as 150 + its place in the range, so the places are fixed.
int messageId(HRESULT h)
{
    return isInetError(h) ? 150 + (h - INET_E_INVALID_URL) : 171;
}

TEST(InetErrors, TheRangeAndItsPlaces)
{
    EXPECT_EQ(INET_E_CANNOT_LOCK_REQUEST - INET_E_INVALID_URL, 20);
    EXPECT_EQ(messageId(INET_E_INVALID_URL), 150);
    EXPECT_EQ(messageId(INET_E_CANNOT_CONNECT), 152);
    EXPECT_EQ(messageId(INET_E_RESOURCE_NOT_FOUND), 153);
    EXPECT_EQ(messageId(INET_E_OBJECT_NOT_FOUND), 154);
    EXPECT_EQ(messageId(INET_E_UNKNOWN_PROTOCOL), 161);
    EXPECT_EQ(messageId(INET_E_SECURITY_PROBLEM), 162);
    EXPECT_EQ(messageId(INET_E_REDIRECT_FAILED), 168);
    EXPECT_EQ(messageId(INET_E_CANNOT_LOCK_REQUEST), 170);
    EXPECT_FALSE(isInetError(hr(0x800C0001)));
    EXPECT_FALSE(isInetError(hr(0x800C0017)));
    EXPECT_FALSE(isInetError(E_FAIL));
}

TEST(InetErrors, TransferFailures)
{
    const struct {
        CURLcode curl;
        HRESULT inet;
    } rows[] = {
        {CURLE_UNSUPPORTED_PROTOCOL, INET_E_UNKNOWN_PROTOCOL},
        {CURLE_URL_MALFORMAT, INET_E_INVALID_URL},
        {CURLE_COULDNT_RESOLVE_HOST, INET_E_RESOURCE_NOT_FOUND},
        {CURLE_COULDNT_CONNECT, INET_E_CANNOT_CONNECT},
        {CURLE_REMOTE_FILE_NOT_FOUND, INET_E_OBJECT_NOT_FOUND},
        {CURLE_FILE_COULDNT_READ_FILE, INET_E_OBJECT_NOT_FOUND},
        {CURLE_REMOTE_ACCESS_DENIED, INET_E_DATA_NOT_AVAILABLE},
        {CURLE_PARTIAL_FILE, INET_E_DOWNLOAD_FAILURE},
        {CURLE_LOGIN_DENIED, INET_E_AUTHENTICATION_REQUIRED},
        {CURLE_OPERATION_TIMEDOUT, INET_E_CONNECTION_TIMEOUT},
        {CURLE_UPLOAD_FAILED, INET_E_INVALID_REQUEST},
        {CURLE_PEER_FAILED_VERIFICATION, INET_E_SECURITY_PROBLEM},
        {CURLE_FILESIZE_EXCEEDED, INET_E_CANNOT_LOAD_DATA},
        {CURLE_TOO_MANY_REDIRECTS, INET_E_REDIRECT_FAILED},
        {static_cast<CURLcode>(CURL_LAST + 5), INET_E_DOWNLOAD_FAILURE},
    };
    for (const auto& row : rows)
        EXPECT_EQ(inetErrorFromCurl(row.curl), row.inet) << row.curl;
}

TEST(InetErrors, HttpStatuses)
{
    const struct {
        long status;
        HRESULT inet;
    } rows[] = {
        {200, S_OK},
        {206, S_OK},
        {302, INET_E_REDIRECT_FAILED},
        {400, INET_E_INVALID_REQUEST},
        {401, INET_E_AUTHENTICATION_REQUIRED},
        {403, INET_E_DATA_NOT_AVAILABLE},
        {404, INET_E_OBJECT_NOT_FOUND},
        {410, INET_E_OBJECT_NOT_FOUND},
        {415, INET_E_NO_VALID_MEDIA},
        {408, INET_E_CONNECTION_TIMEOUT},
        {418, INET_E_INVALID_REQUEST},
        {500, INET_E_DATA_NOT_AVAILABLE},
        {504, INET_E_CONNECTION_TIMEOUT},
        {0, INET_E_DATA_NOT_AVAILABLE},
    };
    for (const auto& row : rows)
        EXPECT_EQ(inetErrorFromHttpStatus(row.status), row.inet) << row.status;
}

} // namespace
