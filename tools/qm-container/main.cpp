// SPDX-License-Identifier: MIT
// qm-container: a test container that hosts the tree-view control in a window the way a program
// embeds it: created by class identifier through the registry, given a site, activated in place
// as the child of the window's central widget and kept filling it. The control shows a generated
// tree or a data tree file; properties can be set by name through its IDispatch; --screenshot
// writes the shown window to a PNG and --print prints the shown view onto a PDF page, then it
// exits; --click clicks the control first, as a user would, and --template loads the control's
// saved properties (a program's form template) when it is made.
// Exit codes: 0 the window was closed or the files written, 1 the control, its data, the
// screenshot or the print failed, 2 a bad command line or a property that could not be set.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPixmap>
#include <QBuffer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "arbrix/arx.h"
#include "arbrix/events.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/persist.h"
#include "platform/com/stream.h"
#include "platform/com/errorinfo.h"
#include "platform/fs/atomicfile.h"
#include "platform/fs/systemerror.h"
#include "platform/gdi/canvas.h"
#include "platform/ole/embeddedcontrol.h"
#include "tools/qm-container/generate.h"
#include "tools/qm-container/options.h"

namespace {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

int fail(int code, const std::string& message)
{
    std::fprintf(stderr, "qm-container: %s\n", message.c_str());
    return code;
}

std::string hex(HRESULT hr)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", unsigned(hr));
    return buf;
}

// The failure as a reader wants it: the error information the failing call left, else a few
// words for the runtime's own codes, with the code itself.
std::string describe(HRESULT hr)
{
    plat::com::ErrorRecord info;
    if (plat::com::takeErrorInfo(info) && !info.description.empty())
        return info.description.toUtf8() + " (" + hex(hr) + ")";
    const char* words = nullptr;
    switch (hr) {
    case REGDB_E_CLASSNOTREG:
        words = "the class is not registered: register libarbrix.so with qm-regsvr";
        break;
    case CLASS_E_CLASSNOTAVAILABLE:
        words = "the registered module does not serve the class";
        break;
    case CO_E_DLLNOTFOUND:
        words = "the registered module cannot be loaded";
        break;
    case CO_E_ERRORINDLL:
        words = "the registered module is not a component module";
        break;
    case DISP_E_TYPEMISMATCH:
        words = "the value does not suit the property";
        break;
    case DISP_E_OVERFLOW:
        words = "the value is out of the property's range";
        break;
    case DISP_E_MEMBERNOTFOUND:
        words = "it cannot be set";
        break;
    case DISP_E_BADPARAMCOUNT:
    case DISP_E_PARAMNOTOPTIONAL:
        words = "it takes more than a value";
        break;
    default:
        break;
    }
    return words ? std::string(words) + " (" + hex(hr) + ")" : hex(hr);
}

// Sets one property of the control by name, as a script would.
HRESULT setProperty(IDispatch* control, const std::string& name, const std::string& text,
                    std::string* error)
{
    Bstr wide = Bstr::fromUtf8(name);
    const DISPIDNAME names[] = {wide.c_str()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = control->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) {
        *error = "the control has no property '" + name + "'";
        return hr;
    }
    EXCEPINFO exception;
    hr = plat::com::callDispatch(control, id, DISPATCH_PROPERTYPUT,
                                 {qm::container::valueFromText(text)}, nullptr, &exception);
    if (FAILED(hr)) {
        std::string why =
            hr == DISP_E_EXCEPTION && !exception.bstrDescription.empty()
                ? exception.bstrDescription.toUtf8() + " (" + hex(exception.scode) + ")"
                : describe(hr);
        *error = "setting " + name + " to '" + text + "' failed: " + why;
    }
    return hr;
}

// The resolution of a printed page.
constexpr int kPrintDpi = 300;

// Prints the control's view onto one PDF page, A4 turned to the window's shape; the control
// draws on the whole printable area. The file is written beside the target and renamed over it,
// so a failed print leaves the old file.
bool printPage(arbrix::IArX* arx, const std::string& path, QSize shape, const QString& title,
               std::string* error)
{
    // The page is made in memory and written by the atomic save, which refuses a device or FIFO
    // in the file's place.
    if (const int err = plat::fs::checkSaveTarget(path)) {
        *error = "cannot write " + path + ": " + plat::fs::systemErrorText(err);
        return false;
    }
    QByteArray pdf;
    QBuffer file(&pdf);
    file.open(QIODevice::WriteOnly);
    HRESULT hr = S_OK;
    {
        QPdfWriter writer(&file);
        writer.setResolution(kPrintDpi);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("qm-container"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(shape.width() > shape.height() ? QPageLayout::Landscape
                                                                 : QPageLayout::Portrait);
        // The printer's canvas ends the page when it goes, before the writer.
        plat::gdi::Canvas printer(&writer, kPrintDpi, kPrintDpi, DT_RASPRINTER);
        hr = arx->PrintView(printer.hdc(), Variant(), Variant(), Variant(), Variant());
    }
    if (FAILED(hr)) {
        *error = "printing the view failed: " + describe(hr);
        return false;
    }
    if (const plat::fs::SaveResult saved =
            plat::fs::saveFile(path, std::string_view(pdf.constData(), std::size_t(pdf.size())));
        !saved.ok()) {
        *error = "cannot write " + path + ": " + plat::fs::systemErrorText(saved.error);
        return false;
    }
    return true;
}

// Waits for the control to paint, then writes the window as a PNG and prints the view onto a PDF
// page, as asked, and ends the event loop. Each file written is named on standard output.
class Outputs : public QObject {
public:
    Outputs(QWidget* window, QWidget* host, arbrix::IArX* arx,
            std::optional<std::string> screenshot, std::optional<std::string> print,
            std::vector<std::pair<int, int>> clicks)
        : m_window(window)
        , m_host(host)
        , m_arx(arx)
        , m_screenshot(std::move(screenshot))
        , m_print(std::move(print))
        , m_clicks(std::move(clicks))
    {
        // A click is over once the control has raised Click (its animation has played by then).
        m_sink = plat::com::makeObject<plat::com::EventSink>(
            arbrix::kArEventsTable, [this](const plat::com::DispEntry& e, auto) {
                if (e.dispid == arbrix::dispidEventClick)
                    QTimer::singleShot(0, this, [this] { nextClick(); });
                return S_OK;
            });
        ComPtr<IConnectionPointContainer> points =
            ComPtr<arbrix::IArX>(arx).as<IConnectionPointContainer>();
        if (points && SUCCEEDED(points->FindConnectionPoint(arbrix::IID_IArEvents, m_point.put())))
            m_point->Advise(m_sink->identity(), &m_cookie);
        // The control's window is the host widget's child; a control without one paints into
        // the host itself.
        QList<QWidget*> watched = host->findChildren<QWidget*>();
        if (watched.isEmpty())
            watched.append(host);
        for (QWidget* w : watched)
            w->installEventFilter(this);
        // Should the platform never expose the window, the files are written anyway.
        QTimer::singleShot(10000, this, [this] {
            if (!m_taken)
                std::fprintf(stderr, "qm-container: the control did not paint; taking the "
                                     "window as it is\n");
            take();
        });
    }

    ~Outputs() override
    {
        if (m_point)
            m_point->Unadvise(m_cookie);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_scheduled) {
            // After this paint has finished and whatever it posted has run.
            m_scheduled = true;
            QTimer::singleShot(0, this, [this] { nextClick(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Clicks the next point asked for, or takes the outputs when none is left.
    void nextClick()
    {
        if (m_nextClick >= m_clicks.size())
            return take();
        const auto [x, y] = m_clicks[m_nextClick++];
        QWidget* target = m_host->childAt(x, y);
        if (!target)
            target = m_host;
        const QPointF at = target->mapFrom(m_host, QPointF(x, y));
        const QPointF global = target->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendEvent(target, &release);
    }

    void take()
    {
        if (m_taken)
            return;
        m_taken = true;
        QCoreApplication::processEvents();
        if (m_screenshot && !writeScreenshot(*m_screenshot))
            return QCoreApplication::exit(1);
        if (m_print) {
            std::string error;
            if (!printPage(m_arx, *m_print, m_window->size(), m_window->windowTitle(), &error)) {
                fail(1, error);
                return QCoreApplication::exit(1);
            }
            std::printf("%s\n", m_print->c_str());
            std::fflush(stdout);
        }
        QCoreApplication::exit(0);
    }

    bool writeScreenshot(const std::string& path)
    {
        QPixmap picture = m_window->grab();
        if (picture.isNull()) {
            fail(1, "the window could not be grabbed");
            return false;
        }
        // Written by the atomic save: a failed run leaves the old file.
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) {
            fail(1, "cannot encode the window's picture");
            return false;
        }
        if (const plat::fs::SaveResult saved = plat::fs::saveFile(
                path, std::string_view(png.constData(), std::size_t(png.size())));
            !saved.ok()) {
            fail(1, "cannot write " + path + ": " + plat::fs::systemErrorText(saved.error));
            return false;
        }
        std::printf("%s\n", path.c_str());
        std::fflush(stdout);
        return true;
    }

    QWidget* m_window;
    QWidget* m_host;
    arbrix::IArX* m_arx; // the control, alive as long as the event loop runs
    std::optional<std::string> m_screenshot;
    std::optional<std::string> m_print;
    std::vector<std::pair<int, int>> m_clicks;
    std::size_t m_nextClick = 0;
    ComPtr<plat::com::EventSink> m_sink;
    ComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
    bool m_scheduled = false;
    bool m_taken = false;
};

// Loads a saved property stream into the control (its IPersistStreamInit), as a program loads
// its form's template.
HRESULT loadTemplate(IUnknown* control, const std::string& path)
{
    ComPtr<IStream> stream;
    HRESULT hr = plat::com::openFileStream(path, STGM_READ, stream.put());
    if (FAILED(hr))
        return hr;
    ComPtr<IPersistStreamInit> persist = ComPtr<IUnknown>(control).as<IPersistStreamInit>();
    if (!persist)
        return E_NOINTERFACE;
    return persist->Load(stream.get());
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    qm::container::ParseResult parsed = qm::container::parseOptions(args);
    if (!parsed.error.empty()) {
        fail(2, parsed.error);
        std::fputs(qm::container::usage().c_str(), stderr);
        return 2;
    }
    const qm::container::Options& o = parsed.options;
    if (o.help) {
        std::fputs(qm::container::usage().c_str(), stdout);
        return 0;
    }

    // Without a display the window is made off screen, which is enough for a screenshot.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QMainWindow window;
    auto* host = new QWidget(&window);
    window.setCentralWidget(host);
    window.resize(o.width, o.height);
    window.setWindowTitle(o.file ? QStringLiteral("qm-container - ") +
                                       QFileInfo(QString::fromStdString(*o.file)).fileName()
                                 : QStringLiteral("qm-container - %1 nodes").arg(o.nodes));

    plat::ole::EmbeddedControl control;
    plat::ole::EmbeddedControl::InitFunction init;
    if (o.templateFile && !QFileInfo(QString::fromStdString(*o.templateFile)).isReadable())
        return fail(1, "cannot read the template " + *o.templateFile);
    if (o.templateFile)
        init = [&o](IUnknown* object) { return loadTemplate(object, *o.templateFile); };
    HRESULT hr =
        control.create(arbrix::CLSID_ArX, host, RECT{0, 0, o.width, o.height}, std::move(init));
    if (FAILED(hr))
        return fail(1, "the control could not be created: " + describe(hr));
    control.setFillParent(true);
    ComPtr<arbrix::IArX> arx = control.as<arbrix::IArX>();
    if (!arx)
        return fail(1, "the control does not offer IArX");

    // A template brings its own look; without one the tool's look makes the texts readable.
    if (!o.templateFile)
        hr = qm::container::applyLook(arx.get());
    if (FAILED(hr))
        return fail(1, "the control refused the tool's look: " + describe(hr));
    if (o.file) {
        hr = arx->put_DataLocator(Bstr::fromUtf8(*o.file));
        if (FAILED(hr))
            return fail(1, "cannot show " + *o.file + ": " + describe(hr));
    } else {
        ComPtr<arbrix::IArGraph> graph;
        ComPtr<arbrix::IArDataStandard> data;
        hr = arx->get_Graph(graph.put());
        if (SUCCEEDED(hr))
            hr = arx->get_Data(data.put());
        if (FAILED(hr))
            return fail(1, "the control has no graph or node data: " + describe(hr));
        hr = qm::container::buildTree(graph.get(), data.get(), o.nodes, o.branching);
        if (SUCCEEDED(hr))
            hr = graph->CommitEdits();
        if (FAILED(hr))
            return fail(1, "building the tree failed: " + describe(hr));
    }

    for (const auto& [name, value] : o.sets) {
        std::string error;
        if (FAILED(setProperty(arx.get(), name, value, &error)))
            return fail(2, error);
    }

    std::unique_ptr<Outputs> outputs;
    if (o.screenshot || o.print)
        outputs =
            std::make_unique<Outputs>(&window, host, arx.get(), o.screenshot, o.print, o.clicks);
    window.show();
    return app.exec();
}
