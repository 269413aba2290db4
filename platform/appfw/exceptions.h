// SPDX-License-Identifier: MIT
// The framework's exceptions. A command handler throws one of them to abandon the command; the
// command router stops every one of them, so none reaches the event loop:
//
//   UserException       ends the command silently (its cause was shown already)
//   FileException       shows the system's text for its error (or "Unknown error (%d).")
//   DispatchException   a failed call through a control wrapper: shows its description
//   ComError            a failed vtable call: shows its description
//   ResourceException   a resource could not be loaded or registered
//
//   void Doc::onSave() {
//       if (!ok) { messageBox(20084); throw plat::appfw::UserException(); }
//   }
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "platform/com/types.h"

namespace plat::appfw {

// The base of the framework's exceptions.
class Exception : public std::exception {
public:
    const char* what() const noexcept override { return "framework exception"; }
};

// Abandons the current command without a further message.
class UserException : public Exception {
public:
    const char* what() const noexcept override { return "user exception"; }
};

// A resource (string, menu, bitmap, window class) that could not be loaded or registered.
class ResourceException : public Exception {
public:
    const char* what() const noexcept override { return "resource exception"; }
};

// A failed file operation: the system error code (platform numbers: 2 not found, 5 access
// denied, ...; see plat::fs::systemErrorCode), the errno it came from (0 when none) and the path.
class FileException : public Exception {
public:
    FileException(std::uint32_t systemCode, int err, std::string path = {})
        : m_code(systemCode)
        , m_errno(err)
        , m_path(std::move(path))
    {}
    std::uint32_t systemCode() const { return m_code; }
    int errnoValue() const { return m_errno; }
    const std::string& path() const { return m_path; }
    const char* what() const noexcept override { return "file exception"; }

private:
    std::uint32_t m_code;
    int m_errno;
    std::string m_path;
};

// A failed call through a dispatch wrapper: the callee's code (the HRESULT, or the exception
// info's scode when it gave one), its description and source (UTF-8; empty when none).
class DispatchException : public Exception {
public:
    DispatchException(HRESULT code, std::string description = {}, std::string source = {})
        : m_code(code)
        , m_description(std::move(description))
        , m_source(std::move(source))
    {}
    HRESULT code() const { return m_code; }
    const std::string& description() const { return m_description; }
    const std::string& source() const { return m_source; }
    const char* what() const noexcept override { return "dispatch exception"; }

private:
    HRESULT m_code;
    std::string m_description;
    std::string m_source;
};

// A failed vtable call raised as an error: its HRESULT and the error info's description (UTF-8;
// empty when the callee left none).
class ComError : public Exception {
public:
    explicit ComError(HRESULT hr, std::string description = {})
        : m_hr(hr)
        , m_description(std::move(description))
    {}
    HRESULT error() const { return m_hr; }
    const std::string& description() const { return m_description; }
    const char* what() const noexcept override { return "COM error"; }

private:
    HRESULT m_hr;
    std::string m_description;
};

// Throws ComError when `hr` failed, taking the description from the thread's error info.
void checkHr(HRESULT hr);

} // namespace plat::appfw
