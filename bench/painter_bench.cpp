// SPDX-License-Identifier: MIT
// One drawing pass of the painter over the real node data: background and caption, 10^4 links
// and 10^4 nodes of mixed kinds (text, icon, thermometer, selected, expanded, spotlighted, tiny,
// dot, spotlight-only) into a 1024 x 768 image, through IArPaint and IArPaintBatch as the walker
// drives them. Time per pass in milliseconds. With QM_PAINTER_BENCH_IMAGE=<file.png> the pass's
// picture is written there, so that two builds can be checked to draw the same pixels; with
// QM_PAINTER_BENCH_LAST_IMAGE=<file.png> the last timed pass's picture too, drawn from warm
// caches (labels, mark shapes) where the first is drawn cold.
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include "control/data/datastandard.h"
#include "control/graph/argraph.h"
#include "control/interfaces/datasource.h"
#include "control/interfaces/graphviews.h"
#include "control/painter/painterstandard.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/picture.h"
#include "platform/ole/font.h"

namespace {

using namespace arbrix;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "painter_bench";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
}

// A node's place in the unit disc and what the walker would pass for it.
struct Placed {
    LinkId link = 0;
    std::size_t parent = 0;
    double u = 0, v = 0;
    LONG flags = 0;
};

// The link from p to q as the walker hands it over: the box of the circle through both points
// that meets the rim at right angles, or a huge box when they lie on a diameter.
void linkBox(double pu, double pv, double qu, double qv, float out[4])
{
    double det = pu * qv - pv * qu;
    if (std::fabs(det) < 1e-9) {
        out[0] = out[1] = -50000;
        out[2] = out[3] = 100000;
        return;
    }
    double p2 = pu * pu + pv * pv + 1, q2 = qu * qu + qv * qv + 1;
    double cx = (p2 * qv - q2 * pv) / (2 * det);
    double cy = (pu * q2 - qu * p2) / (2 * det);
    double r = std::sqrt(cx * cx + cy * cy - 1);
    out[0] = float((cx - r + 1) * 512);
    out[1] = float((cy - r + 1) * 384);
    out[2] = float(r * 1024);
    out[3] = float(r * 768);
}

struct Scene {
    ComPtr<ArGraph> graph = createArGraph();
    ComPtr<IArDataStandard> data = createArDataStandard();
    ComPtr<ArPainterStandard> painter = plat::com::makeObject<ArPainterStandard>();
    ComPtr<IFont> font;
    std::vector<Placed> nodes;

    explicit Scene(std::size_t count)
    {
        graph.as<IArGraphViews>()->ConnectData(data.get());
        data.as<IArDataSource>()->Connect(graph->identity());
        NodeId root = 0;
        graph->get_Root(&root);
        std::vector<NodeId> ids{root};
        nodes.push_back({});
        graph->GetLinkBetween(0, root, &nodes[0].link);
        data->put_Text(root, Bstr(u"Root"));

        QImage icon(16, 16, QImage::Format_RGB32);
        icon.fill(qRgb(200, 40, 40));
        ComPtr<IPicture> pic;
        plat::gdi::createPictureFromImage(icon, pic.put());
        ComPtr<IArImages> images;
        data->get_Images(images.put());
        images->Add(Variant(static_cast<IDispatch*>(pic.as<IPictureDisp>().get())),
                    Variant(Bstr(u"icon")));

        const OLE_COLOR fills[] = {0x02C0FFFF, 0x02FFE0C0, 0x02C0FFC0, 0x02D0D0FF, 0x02E0E0E0};
        const char16_t* words[] = {u"Alpha", u"Beta", u"Gamma node", u"Delta", u"Epsilon text"};
        // A radial layout: each child takes an eighth of its parent's wedge, one ring further
        // out; rings close up towards the rim as in a focus+context view.
        struct Wedge {
            double from, to;
            int depth;
        };
        std::vector<Wedge> wedges{{0, 6.283185307, 0}};
        for (std::size_t i = 1; i < count; ++i) {
            std::size_t parent = (i - 1) / 8;
            NodeId n = 0;
            Placed p;
            graph->AddChild(ids[parent], Variant(), &n);
            graph->GetLinkBetween(ids[parent], n, &p.link);
            ids.push_back(n);
            data->put_Text(n, Bstr(words[i % 5]));
            data->put_FillColor(n, fills[i % 5]);
            data->put_TextColor(n, 0x02000000);
            data->put_QuantityValue(n, double(i % 7) / 6.0);
            if (i % 10 == 4)
                data->put_Icon(n, Variant(LONG(0)));
            const Wedge w = wedges[parent]; // a copy: the vector grows below
            double step = (w.to - w.from) / 8, from = w.from + step * double((i - 1) % 8);
            wedges.push_back({from, from + step, w.depth + 1});
            double r = 0.18 * (w.depth + 1), a = from + step / 2;
            p.parent = parent;
            p.u = r * std::cos(a);
            p.v = r * std::sin(a);
            switch (i % 10) {
            case 3: p.flags = 2048 | 4; break;                  // selected
            case 5: p.flags = 2048 | 2; break;                  // expanded
            case 6: p.flags = 512; break;                       // tiny node
            case 7: p.flags = 0; break;                         // dot
            case 8: p.flags = 64; break;                        // spotlight-only mark
            case 9: p.flags = 2048 | 64 | 4; break;             // spotlighted and selected
            default: p.flags = 2048; break;                     // text (icon at 4)
            }
            nodes.push_back(p);
        }
        graph->CommitEdits();

        FONTDESC d;
        d.lpstrName = u"MS Sans Serif";
        d.cySize = CY{82500};
        plat::ole::OleCreateFontIndirect(d, IFont::iid, font.putVoid());
        painter->SetFont(font.get());
        painter->ConnectData(data.get());
        painter->put_Style(arLinks | arText | arIcons | arPlusMinus | arQuantity | arSpotlights |
                           arTinyNodes | arHighlighting);
    }
    ~Scene()
    {
        painter->DisconnectData();
        graph.as<IArGraphViews>()->DisconnectData();
    }

    void draw(HDC dc)
    {
        painter->DrawBackground(dc, 0, 0, 1024, 768);
        painter->BeginDraw(dc, 0);
        float box[4];
        for (std::size_t i = 1; i < nodes.size(); ++i) {
            const Placed& c = nodes[i];
            const Placed& p = nodes[c.parent];
            linkBox(p.u, p.v, c.u, c.v, box);
            painter->DrawLink(dc, c.link, box[0], box[1], box[2], box[3], float((p.u + 1) * 512),
                              float((p.v + 1) * 384), float((c.u + 1) * 512),
                              float((c.v + 1) * 384), c.parent == 0 ? 4 : 0);
        }
        for (const Placed& n : nodes) {
            float x = float((n.u + 1) * 512), y = float((n.v + 1) * 384);
            // Rooms shrink towards the rim.
            float room = float(120 * (1 - 0.9 * (n.u * n.u + n.v * n.v)));
            painter->DrawNode(dc, n.link, x, y, x - room / 2, y - room / 3, room, room / 1.5f,
                              n.flags);
        }
        painter->EndDraw(dc);
    }
};

void BM_Paint10k(benchmark::State& state)
{
    ensureApplication();
    Scene scene(10000);
    QImage image(1024, 768, QImage::Format_RGB32);
    plat::gdi::Canvas canvas(&image);
    scene.draw(canvas.hdc()); // warm the caches and the font engine
    canvas.flush();
    if (const QByteArray out = qgetenv("QM_PAINTER_BENCH_IMAGE"); !out.isEmpty())
        image.save(QString::fromLocal8Bit(out), "PNG");
    for (auto _ : state) {
        scene.draw(canvas.hdc());
        canvas.flush();
        benchmark::DoNotOptimize(image.constBits());
    }
    if (const QByteArray out = qgetenv("QM_PAINTER_BENCH_LAST_IMAGE"); !out.isEmpty())
        image.save(QString::fromLocal8Bit(out), "PNG");
    state.counters["nodes"] = double(scene.nodes.size());
}
BENCHMARK(BM_Paint10k)->Unit(benchmark::kMillisecond);

} // namespace
