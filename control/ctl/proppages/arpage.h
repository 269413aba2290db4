// SPDX-License-Identifier: MIT
// What the control's own property pages share: their texts from the module's string table,
// their size (271 x 145 dialog units), their help document in the installation, their way of
// reaching the control and of reporting their own errors.
//
//   class ArPropStyle : public plat::com::Object<ArPropStyle, ArPage> {
//       Strings strings() const override { return {1121, 1122, 1123}; }
//       ...
//   };
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"
#include "platform/ole/pagebase.h"

namespace arbrix {

class ArPage : public plat::ole::PropertyPageBase {
public:
    // The dialog's size in dialog units.
    static constexpr int kWidth = 271;
    static constexpr int kHeight = 145;

protected:
    // String-table ids of the page's title, help path and description.
    struct Strings {
        LONG title;
        LONG helpPath;
        LONG description;
    };
    virtual Strings strings() const = 0;

    void describe(PROPPAGEINFO* info) override;
    // Opens the page's help document with the desktop: the help path under `helpDir` when one is
    // given, else under the installation folder (see helpDocument). Always S_OK; nothing opens
    // when there is no installation folder.
    HRESULT help(const OLECHAR* helpDir) override;

    // The dispatch face of `object` when it is the control (it answers IArX), else null. The
    // pages read and write the control's properties by dispatch id through it.
    static plat::com::ComPtr<IDispatch> controlOf(IUnknown* object);
};

// The text of string `id` of the module's table (empty when there is none).
QString moduleText(LONG id);

// Where the help document `helpPath` (backslashes as in the string table) lies: under the
// installation folder, which is the folder above the one holding the module. The module's path
// is the installation's registered module (the InprocServer32 of the installation's class) when
// that class is registered, else the file this code was loaded from. Nullopt when the module's
// path names no folder above its own.
std::optional<std::string> helpDocument(std::string_view helpPath);

// Reports the page's own failure: message `id` with GUID_NULL as the interface and `source` as
// the source. Answers 0x80040000 + id.
HRESULT reportPageError(LONG id, std::u16string_view source);

} // namespace arbrix
