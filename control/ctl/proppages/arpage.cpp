// SPDX-License-Identifier: MIT
#include "control/ctl/proppages/arpage.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include <QUrl>

#include "arbrix/arx.h"
#include "arbrix/typelib.h"
#include "control/module/errors.h"
#include "platform/com/errorinfo.h"
#include "platform/ole/dialogs.h"
#include "platform/registry/registry.h"

namespace arbrix {

using plat::com::Bstr;
using plat::com::ComPtr;

namespace {

// The module file this code runs from; empty when the loader cannot tell.
std::string loadedModulePath()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&loadedModulePath), &info) == 0 || !info.dli_fname)
        return {};
    return info.dli_fname;
}

// The table's texts are plain ASCII, so widening is byte for byte.
std::u16string widen(std::string_view s)
{
    return std::u16string(s.begin(), s.end());
}

} // namespace

QString moduleText(LONG id)
{
    const std::string_view text = moduleString(id).value_or(std::string_view{});
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

std::optional<std::string> helpDocument(std::string_view helpPath)
{
    namespace fs = std::filesystem;
    std::optional<std::string> module = plat::registry::queryString(
        plat::registry::HKEY_CLASSES_ROOT,
        "CLSID\\" + plat::com::formatGuid(CLSID_ArInstallation) + "\\InprocServer32", "");
    if (!module || module->empty())
        module = loadedModulePath();
    if (module->empty())
        return std::nullopt;
    std::error_code error;
    fs::path file = fs::absolute(fs::path(*module), error).lexically_normal();
    if (error)
        return std::nullopt;
    // The module lies in a folder of the installation ("lib", say): the installation folder is
    // the one above, and a module directly in the root has none.
    const fs::path folder = file.parent_path();
    if (folder == file.root_path() || !file.has_filename())
        return std::nullopt;
    std::string relative(helpPath);
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    return (folder.parent_path() / relative).string();
}

HRESULT reportPageError(LONG id, std::u16string_view source)
{
    plat::com::clearErrorInfo();
    plat::com::ErrorRecord e;
    e.iid = GUID_NULL;
    e.description = Bstr(widen(moduleString(id).value_or(std::string_view{})));
    e.source = Bstr(source);
    plat::com::setErrorInfo(e);
    return moduleErrorCode(id);
}

void ArPage::describe(PROPPAGEINFO* info)
{
    const Strings s = strings();
    info->pszTitle = Bstr(widen(moduleString(s.title).value_or(std::string_view{})));
    info->pszDocString = Bstr(widen(moduleString(s.description).value_or(std::string_view{})));
    info->pszHelpFile = Bstr(widen(moduleString(s.helpPath).value_or(std::string_view{})));
    const QRect r = plat::ole::dialogRect(0, 0, kWidth, kHeight);
    info->size = SIZE{r.width(), r.height()};
}

HRESULT ArPage::help(const OLECHAR* helpDir)
{
    const std::string_view helpPath = moduleString(strings().helpPath).value_or(std::string_view{});
    std::optional<std::string> document;
    if (helpDir && *helpDir) {
        std::string relative(helpPath);
        for (char& c : relative)
            if (c == '\\')
                c = '/';
        document = (std::filesystem::path(Bstr(helpDir).toUtf8()) / relative).string();
    } else {
        document = helpDocument(helpPath);
    }
    if (document)
        plat::ole::dialogServices().openUrl(QUrl::fromLocalFile(QString::fromStdString(*document)));
    return S_OK;
}

ComPtr<IDispatch> ArPage::controlOf(IUnknown* object)
{
    ComPtr<IUnknown> o(object);
    if (!o || !o.as<IArX>())
        return nullptr;
    return o.as<IDispatch>();
}

} // namespace arbrix
