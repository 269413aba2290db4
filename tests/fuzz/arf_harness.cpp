// SPDX-License-Identifier: MIT
#include "tests/fuzz/arf_harness.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/object.h"
#include "tests/fuzz/fuzzcontrol.h"
#include "tools/qm-dump/dump.h"

namespace arffuzz {

namespace {

// Binds reader objects to one control that lives as long as the process, and turns what a read
// left behind into comparable text. Each freshAccess empties that control's tree, and snapshot
// reads the tree from the control itself, so a snapshot has to be taken before the next
// freshAccess. The two scratch paths stay the same throughout, so each input overwrites the one
// before.
qmtest::TestControl& theControl()
{
    return fuzzcontrol::control("arffuzz");
}

const fuzzcontrol::Scratch& files()
{
    return fuzzcontrol::scratch("arffuzz", ".qmf");
}

} // namespace

void initialise()
{
    theControl();
    files();
}

const std::string& writeInput(std::string_view bytes)
{
    fuzzcontrol::writeFile(files().input, bytes);
    return files().input;
}

const std::string& outputPath()
{
    return files().output;
}

long rootNode()
{
    arbrix::NodeId root = 0;
    theControl().graph->get_Root(&root);
    return long(root);
}

std::string snapshot(araccess::ArfArx* access)
{
    QJsonObject all = qm::dump::describeControl(theControl().arx.get());
    const QJsonObject arf =
        qm::dump::describeArf(static_cast<araccess::IArAccess*>(access), theControl().arx.get());
    // These entries go in second, so where both descriptions use a key, the value from describeArf
    // wins.
    for (auto it = arf.begin(); it != arf.end(); ++it)
        all[it.key()] = it.value();
    // The file's count of dirty elements is the writer's count from its own last read, which
    // may name elements that read never kept: it says nothing of the tree.
    QJsonObject summary = all[QStringLiteral("summary")].toObject();
    summary.remove(QStringLiteral("NumberOfDirtyElements"));
    // toObject() gave a copy, so the removal counts only once the object is put back.
    all[QStringLiteral("summary")] = summary;
    using A = araccess::IArAccess;
    const std::pair<const char*, HRESULT (A::*)(plat::com::Bstr*)> texts[] = {
        {"Title", &A::get_Title},
        {"Description", &A::get_Description},
        {"Author", &A::get_Author},
        {"Version", &A::get_Version},
        {"Date", &A::get_Date},
        {"BaseContentURL", &A::get_BaseContentURL},
        {"BaseImageURL", &A::get_BaseImageURL},
        {"CharEncoding", &A::get_CharEncoding},
    };
    for (auto [name, get] : texts) {
        plat::com::Bstr value;
        (access->*get)(&value);
        all[QLatin1String(name)] = qm::dump::json(value);
    }
    // QJsonObject keeps its keys sorted, so equal contents give equal text and callers can compare
    // snapshots as strings.
    return QJsonDocument(all).toJson(QJsonDocument::Compact).toStdString();
}

plat::com::ComPtr<araccess::ArfArx> freshAccess(std::uint8_t answers)
{
    qmtest::TestControl& control = theControl();
    // The control still holds the tree of the previous input, which would otherwise show in this
    // one's snapshot.
    control.graph->Clear();
    auto access = plat::com::makeObject<araccess::ArfArx>();
    if (access->putref_Ar(control.dispatch()) != S_OK)
        __builtin_trap();
    // The sink lives as long as the object holds it.
    auto sink = plat::com::makeObject<plat::com::EventSink>(
        araccess::kArfArxEventsTable,
        [answers](const plat::com::DispEntry& e, std::span<plat::com::Variant* const> args) {
            // The reply goes back through the by-reference argument. With answers = 2, bit 0 is
            // clear and a reading error gets VARIANT_FALSE, while bit 1 is set and an image
            // request gets VARIANT_TRUE.
            if (e.dispid == araccess::dispidErrorReading)
                *args[4]->pboolVal = (answers & 1) ? VARIANT_TRUE : VARIANT_FALSE;
            else if (e.dispid == araccess::dispidLoadArImage)
                *args[1]->pboolVal = (answers & 2) ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
    plat::com::ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    if (FAILED(access->FindConnectionPoint(araccess::IID_IArfArxEvents, point.put())) ||
        FAILED(point->Advise(sink->identity(), &cookie)))
        __builtin_trap();
    return access;
}

} // namespace arffuzz
