// Opening a card of many recordings in the main window: the list job runs in its progress window,
// then the window fills its file list with a row per recording. Timed: from the moment the
// progress window goes (the job's end) to the open command's return with every row in the list,
// on a sparse 128 GB card of 8,000 (and of 2,000) recorded areas. Baseline in the same run: a
// plain Qt tree widget of the same columns given the same texts in one batch, the least a
// list of that many rows costs. The window runs offscreen unless the environment names a
// platform; the figures are what a user waits for after the progress bar, not timed assertions.
#include "app/main_control_ids.h"
#include "app/pexorin_mfc_dlg.h"
#include "platform/ui/list_ctrl.h"
#include "tests/fixtures/card_image.h"
#include "bench/bench_main_window.h"
#include "tests/fixtures/temp_dir.h"

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kSectorsPerGiB = 2u << 20;

// A sparse 128 GB card with that many recorded areas of two frames, each a recording of its own.
const std::string& CardOf(int areas) {
    static fixtures::TempDir dir;
    static std::map<int, std::string> paths;
    auto found = paths.find(areas);
    if (found != paths.end()) {
        return found->second;
    }
    const std::string path = dir.file("card-" + std::to_string(areas) + ".img");
    fixtures::CardImage::Options options;
    options.sectors = 128 * kSectorsPerGiB;
    fixtures::CardImage card(path, options);
    fixtures::RecordedAreaPlan plan;
    plan.frames = 2;
    for (int i = 0; i < areas; ++i) {
        card.AddRecordedArea(plan);
    }
    card.Write();
    return paths.emplace(areas, path).first->second;
}

// Notes when a window other than the main one hides: the progress window at the job's end.
class JobEndWatch : public QObject {
public:
    explicit JobEndWatch(const QWidget* main) : main_(main) { QApplication::instance()->installEventFilter(this); }
    ~JobEndWatch() override { QApplication::instance()->removeEventFilter(this); }
    JobEndWatch(const JobEndWatch&) = delete;
    JobEndWatch& operator=(const JobEndWatch&) = delete;

    Clock::time_point hidden{};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && watched->isWidgetType()) {
            const auto* widget = static_cast<const QWidget*>(watched);
            if (widget->isWindow() && widget != main_) {
                hidden = Clock::now();
            }
        }
        return false;
    }

private:
    const QWidget* main_;
};

struct Opened {
    double fillSeconds = 0;
    double openSeconds = 0;
    int rows = 0;
    std::vector<std::vector<QString>> texts;
    std::vector<QString> headings;
};

Opened OpenCard(const std::string& place, bool keepTexts) {
    Opened opened;
    RunWindow(place, [&](CPexorin_MFCDlg& main) {
        JobEndWatch watch(main.GetWidget());
        const auto start = Clock::now();
        main.SendMessage(WM_COMMAND, MAKEWPARAM(mainwnd::kOpenFolder, BN_CLICKED), 0);
        const auto end = Clock::now();
        auto* files = dynamic_cast<CListCtrl*>(main.GetDlgItem(mainwnd::kFileList));
        if (files == nullptr || watch.hidden == Clock::time_point{}) {
            return;
        }
        opened.fillSeconds = std::chrono::duration<double>(end - watch.hidden).count();
        opened.openSeconds = std::chrono::duration<double>(end - start).count();
        opened.rows = files->GetItemCount();
        if (keepTexts) {
            const auto* tree = qobject_cast<QTreeWidget*>(files->GetWidget());
            const int columns = tree != nullptr ? tree->columnCount() : 0;
            for (int c = 0; c < columns; ++c) {
                opened.headings.push_back(tree->headerItem()->text(c));
            }
            for (int row = 0; row < opened.rows; ++row) {
                std::vector<QString> line;
                for (int c = 0; c < columns; ++c) {
                    line.push_back(tree->topLevelItem(row)->text(c));
                }
                opened.texts.push_back(std::move(line));
            }
        }
        main.SendMessage(WM_COMMAND, MAKEWPARAM(mainwnd::kClose, BN_CLICKED), 0);
    });
    return opened;
}

// state.range(0): recorded areas.
void BM_WindowListFill(benchmark::State& state) {
    const std::string& card = CardOf(static_cast<int>(state.range(0)));
    Opened opened;
    for (auto _ : state) {
        opened = OpenCard(card, true);
        state.SetIterationTime(opened.fillSeconds > 0 ? opened.fillSeconds : 1e-6);
    }
    if (opened.rows == 0) {
        state.SkipWithError("the card listed no rows");
        return;
    }
    state.counters["rows"] = opened.rows;
    state.counters["open_s"] = opened.openSeconds;

    // The same texts in a plain tree widget of the same size, built in one batch and shown.
    EnsureApplication();
    QWidget host;
    host.resize(460, 370);
    auto* tree = new QTreeWidget(&host);
    tree->setGeometry(0, 0, 460, 370);
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(true);
    host.show();
    QApplication::processEvents();
    const auto start = Clock::now();
    tree->setColumnCount(static_cast<int>(opened.headings.size()));
    tree->setHeaderLabels(QStringList(opened.headings.begin(), opened.headings.end()));
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(opened.texts.size()));
    for (const std::vector<QString>& line : opened.texts) {
        auto* item = new QTreeWidgetItem(QStringList(line.begin(), line.end()));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        items.push_back(item);
    }
    tree->addTopLevelItems(items);
    QApplication::processEvents();
    const double plain = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["plain_tree_s"] = plain;
    state.counters["fill_over_plain"] = plain > 0 ? opened.fillSeconds / plain : 0;
}

BENCHMARK(BM_WindowListFill)
    ->ArgName("areas")
    ->Arg(2000)
    ->Arg(8000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace
