// SPDX-License-Identifier: MIT
// Whole scenes rendered through the real image canvas and compared with reviewed PNGs in
// golden/. The comparison forgives the small differences another machine's font rasteriser
// makes (a per-channel tolerance and a small share of differing pixels) but not a part moved,
// missing or drawn in the wrong colour. QM_UPDATE_GOLDEN=1 rewrites the files; a mismatch leaves
// the rendered image beside the build for a look.
#include <array>
#include <cmath>
#include <cstdlib>

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "control/data/datastandard.h"
#include "control/graph/argraph.h"
#include "control/interfaces/datasource.h"
#include "control/interfaces/graphviews.h"
#include "platform/gdi/picture.h"
#include "tests/control/painter/painterfixture.h"

using namespace arbrix;
using namespace painter_test;
using plat::com::Variant;

namespace {

constexpr LONG full = 2048;

// Channel difference above which a pixel counts as different, and the share of such pixels a
// scene may have: text antialiasing and hinting move a few edge pixels, nothing more.
constexpr int kChannelTolerance = 48;
constexpr double kDifferingShare = 0.01;

QString goldenPath(const char* name)
{
    return QStringLiteral(QM_SOURCE_DIR "/tests/control/painter/golden/") +
           QString::fromLatin1(name);
}

void expectMatchesGolden(const QImage& actual, const char* name)
{
    const QString path = goldenPath(name);
    const QByteArray update = qgetenv("QM_UPDATE_GOLDEN");
    if (update == "1") {
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(actual.save(path, "PNG")) << path.toStdString();
        return;
    }
    QImage golden(path);
    const QString out = QStringLiteral(QM_BINARY_DIR "/golden-out/") + QString::fromLatin1(name);
    auto keep = [&] {
        QDir().mkpath(QFileInfo(out).absolutePath());
        actual.save(out, "PNG");
    };
    if (golden.isNull()) {
        keep();
        FAIL() << "no golden image " << path.toStdString()
               << " (run with QM_UPDATE_GOLDEN=1 to write it; this run's is "
               << out.toStdString() << ")";
    }
    golden = golden.convertToFormat(QImage::Format_RGB32);
    const QImage a = actual.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(a.size(), golden.size()) << name;
    long differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pg = reinterpret_cast<const QRgb*>(golden.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            int d = std::max({std::abs(qRed(pa[x]) - qRed(pg[x])),
                              std::abs(qGreen(pa[x]) - qGreen(pg[x])),
                              std::abs(qBlue(pa[x]) - qBlue(pg[x]))});
            if (d > kChannelTolerance)
                ++differing;
        }
    }
    const double share = double(differing) / (double(a.width()) * a.height());
    if (share > kDifferingShare)
        keep();
    EXPECT_LE(share, kDifferingShare)
        << name << ": " << differing << " pixels differ; this run's image is " << out.toStdString();
}

// A point of the unit disc on a square view of `size` pixels at the origin.
struct Disc {
    double size;
    double px(double u) const { return (u + 1) * size / 2; }
};

// The link from p to q as the walker hands it over: the bounding box of the circle through both
// points that meets the disc's rim at right angles; a huge box when the two lie on a diameter.
struct LinkGeometry {
    float bx, by, bw, bh, x1, y1, x2, y2;
};
LinkGeometry linkBetween(const Disc& d, double pu, double pv, double qu, double qv)
{
    LinkGeometry g{0, 0, 0, 0, float(d.px(pu)), float(d.px(pv)), float(d.px(qu)), float(d.px(qv))};
    double det = pu * qv - pv * qu;
    if (std::fabs(det) < 1e-9) {
        g.bx = g.by = -50000;
        g.bw = g.bh = 100000;
        return g;
    }
    double p2 = pu * pu + pv * pv + 1, q2 = qu * qu + qv * qv + 1;
    double cx = (p2 * qv - q2 * pv) / (2 * det);
    double cy = (pu * q2 - qu * p2) / (2 * det);
    double r = std::sqrt(cx * cx + cy * cy - 1);
    g.bx = float(d.px(cx - r));
    g.by = float(d.px(cy - r));
    g.bw = g.bh = float(r * d.size);
    return g;
}

QImage canvasImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::black); // every pixel must be painted over by the background
    return img;
}

} // namespace

// A small tree over the real node data: the root in its marker colour, a text node, an icon
// node, a selected and spotlighted expanded node, its collapsed children as a tiny node, a dot
// and a hollow spotlight-only mark, with straight links from the root and arcs further out.
TEST(Golden, TreeOverTheNodeData)
{
    ComPtr<ArGraph> graph = createArGraph();
    ComPtr<IArDataStandard> data = createArDataStandard();
    ASSERT_EQ(graph.as<IArGraphViews>()->ConnectData(data.get()), S_OK);
    ASSERT_EQ(data.as<IArDataSource>()->Connect(graph->identity()), S_OK);
    NodeId root = 0;
    graph->get_Root(&root);
    auto child = [&](NodeId parent, const char16_t* text, OLE_COLOR fill) {
        NodeId n = 0;
        LinkId l = 0;
        graph->AddChild(parent, Variant(), &n);
        graph->GetLinkBetween(parent, n, &l);
        data->put_Text(n, Bstr(text));
        data->put_FillColor(n, fill);
        data->put_TextColor(n, 0x02000000);
        return std::pair{n, l};
    };
    LinkId rootLink = 0;
    graph->GetLinkBetween(0, root, &rootLink);
    data->put_Text(root, Bstr(u"Root"));
    data->put_TextColor(root, 0x02800000); // navy on the orange marker
    auto [plain, plainLink] = child(root, u"Text", 0x02C0FFFF);  // light yellow
    auto [iconic, iconLink] = child(root, u"Icon", 0x02FFE0C0);  // light blue
    auto [chosen, chosenLink] = child(root, u"Chosen", 0x02C0FFC0); // light green
    auto [tinyN, tinyLink] = child(chosen, u"", 0x02C0C0C0);
    auto [dotN, dotLink] = child(chosen, u"", 0x02C0C0C0);
    auto [markN, markLink] = child(chosen, u"", 0x02C0C0C0);
    (void)plain;
    (void)tinyN;
    (void)dotN;
    (void)markN;

    // The icon: a red square with a white diagonal, 16 x 16.
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(qRgb(220, 0, 0));
    for (int i = 0; i < 16; ++i)
        icon.setPixel(i, i, qRgb(255, 255, 255));
    ComPtr<IPicture> pic;
    ASSERT_EQ(plat::gdi::createPictureFromImage(icon, pic.put()), S_OK);
    ComPtr<IArImages> images;
    data->get_Images(images.put());
    ASSERT_EQ(images->Add(Variant(static_cast<IDispatch*>(pic.as<IPictureDisp>().get())),
                          Variant(Bstr(u"icon"))),
              S_OK);
    data->put_Icon(iconic, Variant(LONG(0)));

    auto painter = plat::com::makeObject<ArPainterStandard>();
    ComPtr<IFont> font = standardFont();
    painter->SetFont(font.get());
    ASSERT_EQ(painter->ConnectData(data.get()), S_OK);
    painter->put_Style(LONG(arLinksPlusMinusIconText) | arSpotlights | arTinyNodes);
    painter->put_TextSizeMode(arUpToMaxChars);
    painter->put_Caption(Bstr(u"Golden tree"));
    painter->put_BackColor(0x02F8F0E8);      // a pale blue-grey backdrop
    painter->put_RootMarkerColor(0x0280C0FF); // orange root
    painter->put_SpotlightColor(0x02FF8000);  // azure marks, apart from the red highlight
    painter->put_LinkColor(0x02606060);

    // The same picture whether the pass's pixels are written at once or band by band by one
    // worker or three.
    for (int workers : {0, 1, 3}) {
        SCOPED_TRACE(testing::Message() << workers << " band workers");
        plat::gdi::Canvas::setBandWorkers(workers);
        const Disc disc{360};
        QImage image = canvasImage(360, 360);
        {
            plat::gdi::Canvas canvas(&image);
            HDC dc = canvas.hdc();
            ASSERT_EQ(painter->DrawBackground(dc, 0, 0, 360, 360), S_OK);
            ASSERT_EQ(painter->BeginDraw(dc, 0), S_OK);
            struct Place {
                LinkId link;
                double u, v;
            };
            const Place rootP{rootLink, 0, 0}, plainP{plainLink, -0.55, -0.32},
                iconP{iconLink, 0.5, -0.38}, chosenP{chosenLink, 0, 0.45},
                tinyP{tinyLink, -0.4, 0.75}, dotP{dotLink, 0.05, 0.85}, markP{markLink, 0.42, 0.72};
            auto link = [&](const Place& from, const Place& to) {
                LinkGeometry g = linkBetween(disc, from.u, from.v, to.u, to.v);
                return painter->DrawLink(dc, to.link, g.bx, g.by, g.bw, g.bh, g.x1, g.y1, g.x2,
                                         g.y2, 0);
            };
            for (const Place* to : {&plainP, &iconP, &chosenP})
                ASSERT_EQ(link(rootP, *to), S_OK);
            for (const Place* to : {&tinyP, &dotP, &markP})
                ASSERT_EQ(link(chosenP, *to), S_OK);
            auto node = [&](const Place& p, LONG flags, float space) {
                float x = float(disc.px(p.u)), y = float(disc.px(p.v));
                return painter->DrawNode(dc, p.link, x, y, x - space / 2, y - space / 3, space,
                                         space / 1.5f, flags);
            };
            ASSERT_EQ(node(rootP, full | 2, 140), S_OK);
            ASSERT_EQ(node(plainP, full, 110), S_OK);
            ASSERT_EQ(node(iconP, full, 110), S_OK);
            ASSERT_EQ(node(chosenP, full | 2 | 4 | 64, 110), S_OK);
            ASSERT_EQ(node(tinyP, 512, 20), S_OK);
            ASSERT_EQ(node(dotP, 0, 10), S_OK);
            ASSERT_EQ(node(markP, 128, 10), S_OK);
            ASSERT_EQ(painter->EndDraw(dc), S_OK);
            canvas.flush();
        }
        // Every arc runs the short way, inside the disc: the middle of each geodesic is inked.
        for (auto [pu, pv, qu, qv] :
             {std::array{0.0, 0.45, -0.4, 0.75}, std::array{0.0, 0.45, 0.42, 0.72}}) {
            LinkGeometry g = linkBetween(disc, pu, pv, qu, qv);
            double cx = g.bx + g.bw / 2.0, cy = g.by + g.bh / 2.0, r = g.bw / 2.0;
            double mx = (g.x1 + g.x2) / 2.0 - cx, my = (g.y1 + g.y2) / 2.0 - cy;
            double len = std::hypot(mx, my);
            int x = int(std::lround(cx + mx / len * r)), y = int(std::lround(cy + my / len * r));
            bool inked = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    inked = inked || image.pixel(x + dx, y + dy) == qRgb(0x60, 0x60, 0x60);
            EXPECT_TRUE(inked) << "no link ink at the middle of the arc, " << x << "," << y;
        }
        expectMatchesGolden(image, "tree.png");
    }
    plat::gdi::Canvas::setBandWorkers(-1);

    painter->DisconnectData();
    images = nullptr;
    EXPECT_EQ(graph.as<IArGraphViews>()->DisconnectData(), S_OK);
}

namespace {

struct GoldenFake : PainterFixture {
    HRESULT node(HDC dc, TreeNodeId id, float x, float y, LONG flags, float w = 110,
                 float h = 60)
    {
        return painter->DrawNode(dc, id, x, y, x - w / 2, y - h / 2, w, h, flags);
    }
};

} // namespace

// Quantities: thermometers for values below, inside and above 0..1 in both arrangements, then
// wafers of 0.2 and 0.5 (0.4 and 1 cm across) above their text.
TEST_F(GoldenFake, Quantities)
{
    painter->put_Style(arText | arQuantity);
    painter->put_TextSizeMode(arExactlyNChars);
    painter->put_NChars(6);
    painter->put_Caption(Bstr());
    painter->put_BackColor(0x02E8E8E8); // grey: the thermometer's trough shows in the text box
    const double values[] = {-0.2, 0.5, 1.7};
    for (int i = 0; i < 3; ++i) {
        NodeData d;
        d.value = values[i];
        d.fill = 0x02E0FFFF;
        d.quantity = 0x0200A000;
        d.display = i == 0 ? "Empty" : i == 1 ? "Half" : "Full";
        data->nodes[10 + i] = d;
    }
    data->nodes[20] = data->nodes[11];
    data->nodes[20].value = 0.2;
    data->nodes[20].display = "Small";
    data->nodes[21] = data->nodes[11];
    data->nodes[21].quantity = 0x02C06000;
    data->nodes[21].display = "Wafer";

    QImage image = canvasImage(480, 240);
    {
        plat::gdi::Canvas canvas(&image);
        HDC dc = canvas.hdc();
        // A view wider than the picture keeps every row well inside the display disc.
        ASSERT_EQ(painter->DrawBackground(dc, -240, -240, 960, 720), S_OK);
        ASSERT_EQ(painter->BeginDraw(dc, 0), S_OK);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(node(dc, 10 + i, 80.f + 160 * i, 40, full), S_OK);
        painter->put_NodeArrangement(arHorizBottom);
        ASSERT_EQ(painter->BeginDraw(dc, 0), S_OK);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(node(dc, 10 + i, 80.f + 160 * i, 100, full), S_OK);
        painter->put_NodeArrangement(arHorizTop);
        painter->put_QuantityStyle(arWafer);
        ASSERT_EQ(painter->BeginDraw(dc, 0), S_OK);
        ASSERT_EQ(node(dc, 20, 120, 200, full), S_OK);
        ASSERT_EQ(node(dc, 21, 340, 200, full), S_OK);
        canvas.flush();
    }
    expectMatchesGolden(image, "quantities.png");
}

// Cues: dotted and framed duplicate cues, a patterned text box, a highlighted node, the
// surrogate cue in the plus/minus box's place, the node area shown, and the small forms with
// their duplicate and selection frames.
TEST_F(GoldenFake, Cues)
{
    painter->put_Style(arText | arPlusMinus | arDuplication | arSurrogateCue | arTinyNodes |
                       arSpotlights);
    painter->put_TextSizeMode(arExactlyNChars);
    painter->put_NChars(6);
    painter->put_Caption(Bstr(u"Cues"));
    painter->put_CaptionColor(0x02800000); // navy
    painter->put_BackColor(0x02FFFFFF);
    const char* texts[] = {"Dotted", "Framed", "Pattern", "Lit", "Elsewhere", "Area"};
    for (int i = 0; i < 6; ++i) {
        NodeData d;
        d.fill = 0x02D0D0FF; // pink
        d.text = 0x02400000;
        d.display = texts[i];
        data->nodes[30 + i] = d;
    }
    for (int i = 0; i < 4; ++i)
        data->nodes[40 + i] = NodeData{0x02008000, 0, 0, 0, 0, ""};

    QImage image = canvasImage(480, 240);
    {
        plat::gdi::Canvas canvas(&image);
        HDC dc = canvas.hdc();
        ASSERT_EQ(painter->DrawBackground(dc, -240, -240, 960, 720), S_OK);
        ASSERT_EQ(painter->BeginDraw(dc, 0), S_OK);
        ASSERT_EQ(node(dc, 30, 80, 60, full | 131072), S_OK);
        ASSERT_EQ(node(dc, 31, 240, 60, full | 65536), S_OK);
        ASSERT_EQ(node(dc, 32, 400, 60, full | 131072 | 262144 | 2), S_OK);
        ASSERT_EQ(node(dc, 33, 80, 130, full | 8), S_OK);
        ASSERT_EQ(node(dc, 34, 240, 130, full | 1048576 | 4096), S_OK);
        painter->put_ShowNodeArea(VARIANT_TRUE);
        ASSERT_EQ(node(dc, 35, 400, 130, full, 140, 56), S_OK);
        painter->put_ShowNodeArea(VARIANT_FALSE);
        ASSERT_EQ(node(dc, 40, 120, 200, 0 | 65536), S_OK);      // dot with a framed cue
        ASSERT_EQ(node(dc, 41, 200, 200, 0 | 4), S_OK);          // selected dot
        ASSERT_EQ(node(dc, 42, 280, 200, 512 | 8), S_OK);        // highlighted tiny node
        ASSERT_EQ(node(dc, 43, 360, 200, 64 | 65536), S_OK);     // spotlight-only, framed
        canvas.flush();
    }
    expectMatchesGolden(image, "cues.png");
}
