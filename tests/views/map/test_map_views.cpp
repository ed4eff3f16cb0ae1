// The map host on the real page engine, with tiles from a loopback tile server: the main map
// shows its tiles and its marker at the centre and follows ChangeCenterPosition, names its layers in
// Japanese, keeps its controls, its attribution and its marker clear of the main window's buttons
// over the map pane in every layout, and says what happened when the tiles do not come; the report
// map draws the route as one line and the event markers into its capture; the buttons of both maps
// are named in Japanese by a tip that goes with the mouse; a page can reach nothing but the
// program's own scheme and the tile host.
#include "app/main_control_ids.h"
#include "app/main_layouts.h"
#include "platform/ui/window_handle.h"
#include "platform/web/engine/web_engine_page.h"
#include "tests/views/map/tile_server.h"
#include "tests/views/views_test_support.h"
#include "views/map_host.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTcpServer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using map_test::Near;
using map_test::Tile;
using map_test::TileCentre;
using map_test::TileOf;
using map_test::WaitFor;

constexpr int kStartZoom = 14;
constexpr int kEngineWaitMs = 60000;

const QColor kGround(150, 150, 150);
const QColor kFirst(230, 200, 40);
const QColor kSecond(40, 190, 90);
const QColor kRoute(0x33, 0x33, 0x99);

// The standard map's tiles are grey but for two at zoom 14, each of its own colour; the other
// layers are never asked for here.
struct TwoTiles {
    Tile first;
    Tile second;
    QColor operator()(const Tile& t) const {
        if (t.layer == "std" && t.z == first.z && t.x == first.x && t.y == first.y) {
            return kFirst;
        }
        if (t.layer == "std" && t.z == second.z && t.x == second.x && t.y == second.y) {
            return kSecond;
        }
        return kGround;
    }
};

QWidget* WidgetOf(HWND window) {
    ui_detail::WindowHandle* handle = ui_detail::WindowHandle::ForHandle(window);
    return handle != nullptr ? handle->widget : nullptr;
}

// The host window's client area as shown, web view included.
QImage GrabMap(HWND host) {
    QWidget* widget = WidgetOf(host);
    return widget != nullptr ? widget->grab().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

// Waits until the host's page holds all its tiles: a capture waits for that before it answers.
bool WaitUntilIdle(CMapHost& host) {
    if (!host.CapturePreview()) {
        return false;
    }
    return WaitFor([&]() { return host.m_bImageReady; }, kEngineWaitMs);
}

// Asks the page a yes-or-no question: a script paints a small square at the page's top left
// corner, black first (so that no picture of an earlier answer is taken for this one), then magenta
// for yes and cyan for no. Empty when no answer showed within the wait (the script failed).
std::optional<bool> AskPage(CMapHost& host, const std::string& condition) {
    const auto paint = [&](const std::string& colour) {
        return host.RunScript(CString::FromUtf8(
            "(function () { var d = document.getElementById('probe');"
            " if (!d) { d = document.createElement('div'); d.id = 'probe';"
            " d.style.cssText = 'position:fixed;left:0;top:0;width:12px;height:12px;z-index:100000';"
            " document.body.appendChild(d); } d.style.background = " +
            colour + "; })();"));
    };
    const auto shows = [&](const QColor& colour) {
        const QImage map = GrabMap(host.m_hHostWnd);
        return !map.isNull() && Near(map.pixel(4, 4), colour, 8);
    };
    if (!paint("'rgb(0,0,0)'") || !WaitFor([&]() { return shows(QColor(0, 0, 0)); }, kEngineWaitMs)) {
        return std::nullopt;
    }
    if (!paint("(" + condition + ") ? 'rgb(255,0,255)' : 'rgb(0,255,255)'")) {
        return std::nullopt;
    }
    std::optional<bool> answer;
    WaitFor(
        [&]() {
            if (shows(QColor(255, 0, 255))) {
                answer = true;
            } else if (shows(QColor(0, 255, 255))) {
                answer = false;
            }
            return answer.has_value();
        },
        10000);
    return answer;
}

// A number from 0 to 4095 that the page computes, read back as the colour of the probe square
// (64 levels of red and green, in steps of four, and a blue that marks the answer). Empty when no
// answer showed within the wait.
std::optional<int> PageNumber(CMapHost& host, const std::string& expression) {
    const auto paint = [&](const std::string& colour) {
        return host.RunScript(CString::FromUtf8(
            "(function () { var d = document.getElementById('probe');"
            " if (!d) { d = document.createElement('div'); d.id = 'probe';"
            " d.style.cssText = 'position:fixed;left:0;top:0;width:12px;height:12px;z-index:100000';"
            " document.body.appendChild(d); } d.style.background = " +
            colour + "; })();"));
    };
    const auto probe = [&]() {
        const QImage map = GrabMap(host.m_hHostWnd);
        return map.isNull() ? QColor() : QColor(map.pixel(4, 4));
    };
    if (!paint("'rgb(0,0,0)'") || !WaitFor([&]() { return probe() == QColor(0, 0, 0); }, kEngineWaitMs)) {
        return std::nullopt;
    }
    if (!paint("(function (n) { n = Math.max(0, Math.min(4095, Math.round(n)));"
               " return 'rgb(' + (n >> 6) * 4 + ',' + (n & 63) * 4 + ',200)'; })(" +
               expression + ")")) {
        return std::nullopt;
    }
    std::optional<int> answer;
    WaitFor(
        [&]() {
            const QColor c = probe();
            if (c.isValid() && std::abs(c.blue() - 200) <= 2) {
                answer = (c.red() + 2) / 4 * 64 + (c.green() + 2) / 4;
            }
            return answer.has_value();
        },
        10000);
    return answer;
}

// The mouse of the window system over the page: it enters the widget under the point (the page
// engine's own) and moves there, or leaves that widget.
QWidget* PageWidgetAt(HWND host, QPoint at) {
    QWidget* top = WidgetOf(host);
    QWidget* under = top != nullptr ? top->childAt(at) : nullptr;
    return under != nullptr ? under : top;
}

void HoverAt(HWND host, QPoint at) {
    QWidget* target = PageWidgetAt(host, at);
    ASSERT_NE(target, nullptr);
    const QPointF local = target->mapFrom(WidgetOf(host), at);
    const QPointF global = target->mapToGlobal(local);
    QEnterEvent enter(local, local, global);
    QApplication::sendEvent(target, &enter);
    for (const QPointF step : {QPointF(-3, -3), QPointF(-1, -1), QPointF(0, 0)}) {
        QMouseEvent move(QEvent::MouseMove, local + step, global + step, Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &move);
    }
}

void LeavePage(HWND host, QPoint from) {
    QWidget* target = PageWidgetAt(host, from);
    ASSERT_NE(target, nullptr);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(target, &leave);
}

// The tool tip texts that the widgets of the host window carry (the page engine puts the title
// under the mouse there).
QStringList WidgetToolTips(HWND host) {
    QStringList tips;
    QWidget* top = WidgetOf(host);
    if (top == nullptr) {
        return tips;
    }
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* w : widgets) {
        if (!w->toolTip().isEmpty()) {
            tips.push_back(w->toolTip());
        }
    }
    return tips;
}

constexpr const char* kTilesFailedShown =
    "getComputedStyle(document.getElementById('tiles_failed')).display !== 'none'";

// A JavaScript string literal of the text, every character outside ASCII escaped.
std::string JsText(const QString& text) {
    std::string js = "'";
    for (const QChar c : text) {
        if (c.unicode() < 0x80 && c != QChar('\'') && c != QChar('\\')) {
            js += static_cast<char>(c.unicode());
        } else {
            js += QString::asprintf("\\u%04x", c.unicode()).toStdString();
        }
    }
    return js + "'";
}

// Whether the page says that its tiles cannot be loaded, for this reason.
std::string TilesFailedSays(const char* reason) {
    return "document.getElementById('tiles_failed').textContent === " +
           JsText(QString::fromUtf8("地図の画像を読み込めません。") + QString::fromUtf8(reason));
}

// One of the main window's buttons that stand over its map pane, in the pane's own pixels.
struct PaneButton {
    int id;
    QRect place;
};

// Where the main window puts its map pane in the layout, and the buttons that lie over it there:
// the camera tile buttons, the single/multi button and the NIGHT buttons. A history layout is laid
// over its group's browse layout, and that over the standard one.
QRect MapPaneOf(MainLayout layout, std::vector<PaneButton>* buttons) {
    const auto placeOf = [layout](int id) -> std::optional<QRect> {
        std::vector<MainLayout> order{layout};
        if (layout == MainLayout::Group2000Play) {
            order.push_back(MainLayout::Group2000Browse);
        } else if (layout == MainLayout::Group3000Play) {
            order.push_back(MainLayout::Group3000Browse);
        }
        if (layout != MainLayout::Standard) {
            order.push_back(MainLayout::Standard);
        }
        std::vector<std::span<const ControlRect>> tables;
        for (MainLayout l : order) {
            tables.push_back(LayoutRects(l));
        }
        tables.push_back(FixedControlRects());
        for (const auto& table : tables) {
            for (const ControlRect& r : table) {
                if (r.id == id) {
                    return QRect(r.x, r.y, r.cx, r.cy);
                }
            }
        }
        return std::nullopt;
    };
    const QRect pane = placeOf(mainwnd::kMapHostPane).value_or(QRect());
    using namespace mainwnd;
    const int ids[] = {kNightMode,         kNightModeSecond,    kQuadrantUpperLeft, kQuadrantUpperRight,
                       kQuadrantLowerLeft, kQuadrantLowerRight, kSurroundRing,      kSurroundDome,
                       kSurroundSwitch,    kSurroundVrPano};
    for (int id : ids) {
        const std::optional<QRect> place = placeOf(id);
        if (place && place->intersects(pane)) {
            buttons->push_back({id, place->translated(-pane.topLeft())});
        }
    }
    return pane;
}

class MapViews : public ::testing::Test {
protected:
    void SetUp() override {
        owner_.ShowWindow(SW_SHOW);
        owner_.GetClientRect(&client_);
    }

    views_test::OwnerWindow owner_;
    CRect client_;
};

TEST_F(MapViews, MainMapShowsTilesAndTheMarkerAndFollowsTheCentreOnlyFromTheTileHost) {
    const Tile first = TileOf(35.681236, 139.767125, kStartZoom);
    const Tile second{"std", kStartZoom, first.x + 5, first.y + 3};
    map_test::TileServer tiles(TwoTiles{first, second});
    map_test::TileServer bystander([](const Tile&) { return QColor(255, 0, 255); });
    ASSERT_NE(tiles.Port(), 0);
    ASSERT_NE(bystander.Port(), 0);
    map_test::ScopedMapHost mapHost(tiles.HostPort());

    CMapHost host;
    ASSERT_TRUE(host.Create(owner_.m_hWnd));
    ASSERT_TRUE(WaitFor([&]() { return host.m_bPageLoaded == 1; }, kEngineWaitMs));
    ASSERT_TRUE(host.SetVisible(true));

    double lat = 0;
    double lng = 0;
    TileCentre(first.z, first.x, first.y, &lat, &lng);
    ASSERT_TRUE(host.ChangeCenterPosition(lat, lng));
    ASSERT_TRUE(WaitUntilIdle(host));

    // The marker's pin stands on the centre, its head above it; the ground beside it is the tile
    // of the centre, which reaches 128 pixels to every side.
    const QPoint centre(client_.Width() / 2, client_.Height() / 2);
    const QPoint ground = centre + QPoint(-70, 50);
    const QPoint pin = centre + QPoint(0, -18);
    QImage map = GrabMap(owner_.m_hWnd);
    ASSERT_FALSE(map.isNull());
    EXPECT_TRUE(Near(map.pixel(ground), kFirst, 6)) << map_test::Describe(map.pixel(ground)).toStdString();
    const QRgb head = map.pixel(pin);
    EXPECT_TRUE(qBlue(head) > 150 && qRed(head) < 120) << "marker " << map_test::Describe(head).toStdString();

    TileCentre(second.z, second.x, second.y, &lat, &lng);
    ASSERT_TRUE(host.ChangeCenterPosition(lat, lng));
    host.m_bImageReady = false;
    ASSERT_TRUE(WaitUntilIdle(host));
    map = GrabMap(owner_.m_hWnd);
    EXPECT_TRUE(Near(map.pixel(ground), kSecond, 6)) << map_test::Describe(map.pixel(ground)).toStdString();
    const QRgb moved = map.pixel(pin);
    EXPECT_TRUE(qBlue(moved) > 150 && qRed(moved) < 120) << "marker " << map_test::Describe(moved).toStdString();

    // The layer chooser speaks Japanese; the tiles came, so no word of their failure.
    EXPECT_EQ(AskPage(host, "(function (t) { return t.indexOf('\u5730\u56f3') >= 0 &&"   // 地図
                            " t.indexOf('\u822a\u7a7a\u5199\u771f') >= 0 &&"             // 航空写真
                            " t.indexOf('\u30cf\u30a4\u30d6\u30ea\u30c3\u30c9') >= 0 &&" // ハイブリッド
                            " !/Road|Satellite|Hybrid/.test(t); })"
                            "(document.querySelector('.leaflet-control-layers').textContent)"),
              std::optional<bool>(true));
    EXPECT_EQ(AskPage(host, kTilesFailedShown), std::optional<bool>(false));

    // Every request that reached the network was a tile of the standard map: the map script and
    // its style came from the program.
    ASSERT_FALSE(tiles.requests.isEmpty());
    for (const QByteArray& request : tiles.requests) {
        EXPECT_TRUE(request.startsWith("GET /std/14/")) << request.toStdString();
    }

    // A page that asks another host gets nothing from it.
    const int blockedBefore = BlockedPageRequests();
    const QByteArray elsewhere = "http://" + bystander.HostPort() + "/std/14/1/1.png";
    ASSERT_TRUE(host.RunScript(CString("var probe = new Image(); probe.src = '" + elsewhere.toStdString() + "';")));
    EXPECT_TRUE(WaitFor([&]() { return BlockedPageRequests() > blockedBefore; }, 10000));
    WaitFor([]() { return false; }, 300);
    EXPECT_TRUE(bystander.requests.isEmpty()) << bystander.requests.join(" | ").toStdString();
    host.Close();
}

// A tile host that takes connections and never answers: the page first waits as for any host, then
// says that the map's pictures cannot be loaded instead of "Loading..." for ever.
TEST_F(MapViews, MainMapSaysSoWhenTheTileHostNeverAnswers) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    map_test::ScopedMapHost mapHost("127.0.0.1:" + QByteArray::number(silent.serverPort()));

    CMapHost host;
    ASSERT_TRUE(host.Create(owner_.m_hWnd));
    ASSERT_TRUE(WaitFor([&]() { return host.m_bPageLoaded == 1; }, kEngineWaitMs));
    ASSERT_TRUE(host.SetVisible(true));
    ASSERT_TRUE(WaitFor([&]() { return silent.hasPendingConnections(); }, kEngineWaitMs)) << "no tile asked for";
    EXPECT_EQ(AskPage(host, kTilesFailedShown), std::optional<bool>(false)) << "too soon";
    bool shown = false;
    WaitFor(
        [&]() {
            shown = AskPage(host, kTilesFailedShown).value_or(false);
            return shown;
        },
        30000);
    EXPECT_TRUE(shown);
    EXPECT_EQ(AskPage(host, TilesFailedSays("地図サーバーが応答しません。")), std::optional<bool>(true));
    EXPECT_EQ(AskPage(host, "getComputedStyle(document.getElementById('loading')).display === 'none'"),
              std::optional<bool>(true));
    host.Close();
}

// A tile host that answers, but with an error, and one that cannot be reached: the page says which.
TEST_F(MapViews, MainMapSaysWhatHappenedToTheTiles) {
    const struct {
        const char* what;
        bool reachable;
        bool allowReading;
        const char* reason;
    } cases[] = {
        {"error, unreadable", true, false, "地図サーバーがエラーを返しました。"},
        {"error, readable", true, true, "地図サーバーがエラーを返しました（HTTP 404）。"},
        {"refused", false, false, "地図サーバーに接続できません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        map_test::TileServer tiles([](const Tile&) { return QColor(); });
        tiles.allowReading = c.allowReading;
        QByteArray hostPort = tiles.HostPort();
        if (!c.reachable) {
            // A port that was just free: nothing listens there.
            QTcpServer gone;
            ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
            hostPort = "127.0.0.1:" + QByteArray::number(gone.serverPort());
        }
        map_test::ScopedMapHost mapHost(hostPort);
        CMapHost host;
        ASSERT_TRUE(host.Create(owner_.m_hWnd));
        ASSERT_TRUE(WaitFor([&]() { return host.m_bPageLoaded == 1; }, kEngineWaitMs));
        ASSERT_TRUE(host.SetVisible(true));
        bool said = false;
        WaitFor(
            [&]() {
                said = AskPage(host, TilesFailedSays(c.reason)).value_or(false);
                return said;
            },
            30000);
        EXPECT_TRUE(said);
        EXPECT_EQ(AskPage(host, kTilesFailedShown), std::optional<bool>(true));
        host.Close();
    }
}

// Over the map pane the main window lays buttons of its own: the camera tiles along the top of the
// wide pane, the single/multi button and the NIGHT button at its bottom corners. The map's zoom
// buttons, its layer choice, its attribution and the word that the tiles failed stand clear of
// them, and none of these hides the marker, in every layout's pane, the small one of group 2000 too.
TEST_F(MapViews, TheMapsControlsAndMarkerStandClearOfTheWindowsButtonsInEveryLayout) {
    map_test::TileServer tiles([](const Tile&) { return kGround; });
    map_test::ScopedMapHost mapHost(tiles.HostPort());
    const struct {
        const char* what;
        MainLayout layout;
    } layouts[] = {
        {"standard", MainLayout::Standard},
        {"group 2000", MainLayout::Group2000Browse},
        {"group 2000 history", MainLayout::Group2000Play},
        {"group 3000", MainLayout::Group3000Browse},
        {"group 3000 history", MainLayout::Group3000Play},
    };
    const char* const parts[][2] = {
        {".leaflet-control-zoom", "zoom buttons"},
        {".leaflet-control-layers", "layer choice"},
        {".leaflet-control-attribution", "attribution"},
        {"#tiles_failed", "word of failed tiles"},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.what);
        std::vector<PaneButton> buttons;
        const QRect pane = MapPaneOf(l.layout, &buttons);
        ASSERT_FALSE(pane.isEmpty());
        CRect window;
        owner_.GetWindowRect(&window);
        CRect client;
        owner_.GetClientRect(&client);
        owner_.MoveWindow(window.left, window.top, pane.width() + window.Width() - client.Width(),
                          pane.height() + window.Height() - client.Height());
        owner_.GetClientRect(&client);
        ASSERT_EQ(QSize(client.Width(), client.Height()), pane.size());

        CMapHost host;
        ASSERT_TRUE(host.Create(owner_.m_hWnd));
        ASSERT_TRUE(WaitFor([&]() { return host.m_bPageLoaded == 1; }, kEngineWaitMs));
        ASSERT_TRUE(host.SetVisible(true));
        ASSERT_TRUE(WaitUntilIdle(host));
        // The word that the tiles failed is measured where it would stand.
        ASSERT_TRUE(host.RunScript("showTilesFailed(kNoAnswer)"));

        std::string js = "[";
        for (const PaneButton& b : buttons) {
            js += "[" + std::to_string(b.place.x()) + "," + std::to_string(b.place.y()) + "," +
                  std::to_string(b.place.width()) + "," + std::to_string(b.place.height()) + "],";
        }
        js += "]";
        const std::string helpers =
            "var shown = function (q) { var e = document.querySelector(q); if (!e) { return null; }"
            " var r = e.getBoundingClientRect(); return r.width > 0 && r.height > 0 ? r : null; };"
            " var meet = function (r, b) { return r.left < b[0] + b[2] && r.right > b[0] &&"
            " r.top < b[1] + b[3] && r.bottom > b[1]; };";
        for (const auto& part : parts) {
            SCOPED_TRACE(part[1]);
            EXPECT_EQ(AskPage(host, "(function () { " + helpers + " var r = shown('" + part[0] +
                                        "'); return r !== null && r.left >= 0 && r.top >= 0 &&"
                                        " r.right <= window.innerWidth && r.bottom <= window.innerHeight &&"
                                        " " +
                                        js + ".every(function (b) { return !meet(r, b); }); })()"),
                      std::optional<bool>(true))
                << buttons.size() << " buttons over the pane";
            EXPECT_EQ(AskPage(host, "(function () { " + helpers +
                                        " var m = shown('.leaflet-marker-icon'); var r = shown('" + part[0] +
                                        "'); return m !== null && r !== null &&"
                                        " !meet(m, [r.left, r.top, r.width, r.height]); })()"),
                      std::optional<bool>(true))
                << "over the marker";
        }
        host.Close();
    }
}

// The main window runs in a modal loop of its own; a map closed there is deleted later, from an
// event loop, and none runs after the window's. What the program does once its window is gone
// takes the page down before the application object, and with it the page's profile, goes.
TEST_F(MapViews, APageClosedInAModalRunIsGoneBeforeTheApplication) {
    map_test::TileServer tiles([](const Tile&) { return kGround; });
    map_test::ScopedMapHost mapHost(tiles.HostPort());
    ReleaseClosedPageViews();
    const int before = LivePageCount();

    QEventLoop modal;
    CMapHost host;
    QTimer::singleShot(0, [&]() {
        ASSERT_TRUE(host.Create(owner_.m_hWnd));
        WaitFor([&]() { return host.m_bPageLoaded == 1; }, kEngineWaitMs);
        host.Close();
        modal.quit();
    });
    modal.exec();
    EXPECT_EQ(host.m_bPageLoaded, 0);
    EXPECT_EQ(LivePageCount(), before + 1) << "the page waits for an event loop";
    ReleaseClosedPageViews();
    EXPECT_EQ(LivePageCount(), before);
}

// The buttons of the main map (zoom and the layer choice) and of the report map (zoom) are named in
// the window's language by a tip of the page's own: pointed at, a button shows its name; the mouse
// gone, the tip goes. No button carries a title, whose tooltip the page engine would show in a
// window of its own and leave standing when the mouse leaves the map.
TEST_F(MapViews, TheMapsButtonsAreNamedInJapaneseByATipThatGoesWithTheMouse) {
    map_test::TileServer tiles([](const Tile&) { return kGround; });
    map_test::ScopedMapHost mapHost(tiles.HostPort());
    struct Button {
        const char* selector;
        const char* name;
    };
    const struct {
        const char* what;
        int page;
        std::vector<Button> buttons;
    } pages[] = {
        {"main map",
         CMapHost::kMainMapPage,
         {{".leaflet-control-zoom-in", "拡大"},
          {".leaflet-control-zoom-out", "縮小"},
          {".leaflet-control-layers-toggle", "地図の種類"}}},
        {"report map",
         CMapHost::kReportMapPage,
         {{".olControlZoomIn", "拡大"}, {".olControlZoomOut", "縮小"}}},
    };
    const std::string tip = "document.getElementById('control_tip')";
    const std::string tipShown = "(" + tip + " !== null && getComputedStyle(" + tip + ").display !== 'none')";
    for (const auto& p : pages) {
        SCOPED_TRACE(p.what);
        CMapHost host;
        host.m_hHostWnd = owner_.m_hWnd;
        host.m_nPageId = p.page;
        ASSERT_EQ(host.CreateEnvironment(), 0);
        ASSERT_TRUE(WaitFor([&]() { return host.m_bPageLoaded == 1; }, kEngineWaitMs));
        ASSERT_TRUE(host.SetVisible(true));
        ASSERT_TRUE(WaitUntilIdle(host));
        for (const Button& b : p.buttons) {
            SCOPED_TRACE(b.selector);
            const std::string button = "document.querySelector('" + std::string(b.selector) + "')";
            const QString name = QString::fromUtf8(b.name);
            EXPECT_EQ(AskPage(host, button + " !== null && !" + button + ".hasAttribute('title') && " +
                                        button + ".getAttribute('aria-label') === " + JsText(name)),
                      std::optional<bool>(true));
            const std::optional<int> x = PageNumber(host, "(function (r) { return r.left + r.width / 2; })(" +
                                                              button + ".getBoundingClientRect())");
            const std::optional<int> y = PageNumber(host, "(function (r) { return r.top + r.height / 2; })(" +
                                                              button + ".getBoundingClientRect())");
            ASSERT_TRUE(x && y);
            const QPoint centre(*x, *y);

            HoverAt(owner_.m_hWnd, centre);
            bool named = false;
            WaitFor(
                [&]() {
                    named = AskPage(host, tipShown + " && " + tip + ".textContent === " + JsText(name))
                                .value_or(false);
                    return named;
                },
                20000);
            EXPECT_TRUE(named) << "no tip over the button";
            EXPECT_EQ(WidgetToolTips(owner_.m_hWnd).join(" | ").toStdString(), "")
                << "a tooltip of the page engine";

            LeavePage(owner_.m_hWnd, centre);
            bool gone = false;
            WaitFor(
                [&]() {
                    gone = AskPage(host, "!" + tipShown).value_or(false);
                    return gone;
                },
                20000);
            EXPECT_TRUE(gone) << "the tip stayed after the mouse left";
        }
        host.Close();
    }
}

TEST_F(MapViews, ReportMapCaptureHoldsTheRouteAsOneLineAndTheEventMarker) {
    const double lat0 = 35.0;
    const double lng0 = 136.9;
    map_test::TileServer tiles([](const Tile&) { return kGround; });
    map_test::ScopedMapHost mapHost(tiles.HostPort());

    CMapHost host;
    host.m_hHostWnd = owner_.m_hWnd;
    host.m_nPageId = CMapHost::kReportMapPage;
    ASSERT_EQ(host.CreateEnvironment(), 0);
    ASSERT_TRUE(WaitFor([&]() { return host.m_bPageLoaded == 1; }, kEngineWaitMs));

    // A route due east and west through the centre, and one event north of it.
    const double dlat = 0.01;
    const double dlng = 0.02;
    constexpr int kPoints = 21;
    double lats[kPoints];
    double lngs[kPoints];
    BYTE kinds[kPoints];
    for (int i = 0; i < kPoints; ++i) {
        lats[i] = lat0;
        lngs[i] = lng0 - 0.9 * dlng + 1.8 * dlng * i / (kPoints - 1);
        kinds[i] = 2;
    }
    ASSERT_TRUE(host.SetCenterPosition(lat0, lng0, dlat, dlng));
    ASSERT_TRUE(host.SetLatLngs(lats, lngs, kinds, kPoints));
    ASSERT_TRUE(host.DrawPPLine(0));
    ASSERT_EQ(host.SetMarker(lat0 + dlat * 0.6, lng0, CString("'event'")), 1);
    ASSERT_TRUE(host.RunScript("DrawMarker()"));
    ASSERT_TRUE(WaitUntilIdle(host));

    const QImage capture = host.m_image.GetImage();
    ASSERT_FALSE(capture.isNull());
    EXPECT_EQ(capture.size(), QSize(client_.Width(), client_.Height()));
    const int row = capture.height() / 2;
    int onRoute = 0;
    int looked = 0;
    for (int x = capture.width() * 3 / 10; x <= capture.width() * 7 / 10; x += 4) {
        ++looked;
        // The line is five pixels wide around the centre's row.
        bool found = false;
        for (int dy = -2; dy <= 2 && !found; ++dy) {
            found = Near(capture.pixel(x, row + dy), kRoute, 40);
        }
        onRoute += found ? 1 : 0;
    }
    EXPECT_EQ(onRoute, looked) << "route colour on " << onRoute << " of " << looked << " places";
    // Off the line the map shows its tiles.
    EXPECT_TRUE(Near(capture.pixel(capture.width() / 2, row + 30), kGround, 20))
        << map_test::Describe(capture.pixel(capture.width() / 2, row + 30)).toStdString();
    // The event's marker stands north of the line, over the centre's column.
    int marker = 0;
    for (int y = 0; y < row - 5; ++y) {
        for (int x = capture.width() / 2 - 12; x <= capture.width() / 2 + 12; ++x) {
            const QRgb p = capture.pixel(x, y);
            marker += !Near(p, kGround, 30) && !Near(p, kRoute, 40) ? 1 : 0;
        }
    }
    EXPECT_GT(marker, 100) << "marker pixels above the route";
    host.Close();
}

} // namespace
