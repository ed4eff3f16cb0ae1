// The folder picker: what it hands back, what it refuses (names that do not exist, paths too long
// for the program), and which cards and card images it lets the user confirm.
#include "platform/core/app_messages.h"
#include "tests/fixtures/prompt_script.h"
#include "tests/fixtures/sysfs_tree.h"
#include "tests/fixtures/temp_dir.h"
#include "views/directory_dialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QListWidget>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Calls step with the open picker every few milliseconds until it answers true.
void WhilePickerOpen(std::function<bool(CDirectoryDialog&)> step) {
    auto* timer = new QTimer;
    timer->setInterval(2);
    auto busy = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, [timer, busy, step = std::move(step)]() {
        const auto open = CDialog::GetOpenDialogs();
        auto* picker = open.empty() ? nullptr : dynamic_cast<CDirectoryDialog*>(open.back());
        if (*busy || picker == nullptr || picker->GetWidget() == nullptr ||
            !picker->GetWidget()->isVisible()) {
            return;
        }
        *busy = true;
        const bool done = step(*picker);
        *busy = false;
        if (done) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

bool OkEnabled(const CDirectoryDialog& picker) {
    return picker.GetDlgItem(IDOK)->IsWindowEnabled() != FALSE;
}

void Confirm(CDirectoryDialog& picker, const std::string& path) {
    picker.SetDlgItemText(CDirectoryDialog::kIdcPath, CString::FromUtf8(path));
    picker.SendMessage(WM_COMMAND, IDOK, 0);
}

class FolderPicker : public ::testing::Test {
protected:
    fixtures::TempDir dir_;
};

TEST_F(FolderPicker, HandsBackTheConfirmedFolder) {
    std::filesystem::create_directories(dir_.file("カード/CH1"));
    const CString prompt = CString::FromUtf8("SDカードまたは、バックアップフォルダを選択してください");
    CDirectoryDialog picker(prompt);
    CString title;
    WhilePickerOpen([&](CDirectoryDialog& open) {
        open.GetDlgItemText(CDirectoryDialog::kIdcTitle, title);
        // The main window's close request is not for the picker.
        open.SendMessage(kMsgCloseDialogs, 0, 0);
        Confirm(open, dir_.file("カード") + "/");
        return true;
    });
    EXPECT_EQ(picker.DoModal(), IDOK);
    EXPECT_EQ(title.ToUtf8(), "SDカードまたは、バックアップフォルダを選択してください");
    EXPECT_EQ(picker.GetPath().ToUtf8(), dir_.file("カード"));
}

// The places list marks the place whose folder is shown, and no place while another folder is.
TEST_F(FolderPicker, ThePlacesListMarksOnlyThePlaceShown) {
    const struct {
        const char* what;
        std::string initial;
        const char* marked; // label of the marked place, nullptr: none
    } cases[] = {
        {"the root", "/", "コンピュータ (/)"},
        {"the home folder", QDir::homePath().toStdString(), "ホーム"},
        {"a folder that is no place", dir_.path(), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CDirectoryDialog picker(nullptr);
        picker.SetInitialFolder(CString::FromUtf8(c.initial));
        QStringList marked;
        CString shown;
        WhilePickerOpen([&](CDirectoryDialog& open) {
            open.GetDlgItemText(CDirectoryDialog::kIdcPath, shown);
            auto* places =
                qobject_cast<QListWidget*>(open.GetDlgItem(CDirectoryDialog::kIdcPlaces)->GetWidget());
            if (places != nullptr) {
                for (const QListWidgetItem* item : places->selectedItems()) {
                    marked << item->text();
                }
                if (places->currentItem() != nullptr && !places->currentItem()->isSelected()) {
                    marked << QStringLiteral("current: ") + places->currentItem()->text();
                }
            }
            open.SendMessage(WM_COMMAND, IDCANCEL, 0);
            return true;
        });
        picker.DoModal();
        EXPECT_EQ(shown.ToUtf8(), c.initial);
        EXPECT_EQ(marked, c.marked != nullptr ? QStringList{QString::fromUtf8(c.marked)} : QStringList{});
    }
}

// A folder deep below the root is shown in the tree once its parents have been read: the tree
// opens down to it and scrolls it into view, not only the path field names it. The model reads
// each folder on the way in the background after the picker has shown the path, so the folder is
// looked at only once those folders' rows have all arrived and been sorted: sixty folders that
// sort before each one on the way push it out of a view that stayed where it was.
TEST_F(FolderPicker, TheTreeShowsTheFolderThePathNames) {
    const std::string deep = dir_.path() + "/a/b/c";
    std::filesystem::create_directories(deep);
    constexpr int kSiblings = 60;
    for (const std::string& level : {dir_.path(), dir_.path() + "/a", dir_.path() + "/a/b"}) {
        for (int i = 0; i < kSiblings; ++i) {
            std::filesystem::create_directory(level + "/0" + std::to_string(100 + i));
        }
    }
    // The picker starts in the home folder, as the source picker's first opening does.
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ::setenv("HOME", deep.c_str(), 1);
    CDirectoryDialog picker("SDカードまたは、バックアップフォルダを選択してください", nullptr);
    QString current;
    bool inView = false;
    bool listed = false;
    bool sorted = false;
    // A bound for a tree that never shows the folder, not a measure of how soon it does.
    QElapsedTimer bound;
    bound.start();
    const std::vector<std::string> levels{dir_.path(), dir_.path() + "/a", dir_.path() + "/a/b"};
    WhilePickerOpen([&](CDirectoryDialog& open) {
        auto* tree = open.GetWidget()->findChild<QTreeView*>();
        auto* model = tree != nullptr ? qobject_cast<QFileSystemModel*>(tree->model()) : nullptr;
        if (model == nullptr) {
            return false;
        }
        listed = std::ranges::all_of(levels, [&](const std::string& level) {
            return model->rowCount(model->index(QString::fromStdString(level))) == kSiblings + 1;
        });
        // The model sorts the rows it has read on a timer of its own: the folder is looked at once
        // every level on the way stands in order, however long that took.
        sorted = listed && std::ranges::all_of(levels, [&](const std::string& level) {
                     const QModelIndex parent = model->index(QString::fromStdString(level));
                     for (int row = 1; row < model->rowCount(parent); ++row) {
                         if (QString::compare(model->fileName(model->index(row - 1, 0, parent)),
                                              model->fileName(model->index(row, 0, parent)),
                                              Qt::CaseInsensitive) > 0) {
                             return false;
                         }
                     }
                     return true;
                 });
        current = model->filePath(tree->currentIndex());
        const QRect row = tree->visualRect(tree->currentIndex());
        inView = tree->currentIndex().isValid() && !row.isEmpty() && tree->viewport()->rect().contains(row);
        if (!(sorted && inView && current.toStdString() == deep) && bound.elapsed() < 20000) {
            return false;
        }
        open.SendMessage(WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    picker.DoModal();
    ::setenv("HOME", home.c_str(), 1);
    EXPECT_TRUE(listed) << "the folders on the way were not all read";
    EXPECT_TRUE(sorted) << "the folders on the way were not sorted";
    EXPECT_EQ(current.toStdString(), deep);
    EXPECT_TRUE(inView) << "the folder is not in the tree's view";
}

TEST_F(FolderPicker, AMissingNameIsRefusedAndThePickerStays) {
    fixtures::PromptScript prompts;
    prompts.Expect("無効なフォルダ名です", IDOK);
    CDirectoryDialog picker;
    int step = 0;
    WhilePickerOpen([&](CDirectoryDialog& open) {
        if (step++ == 0) {
            Confirm(open, dir_.file("nowhere"));
            return false;
        }
        open.SendMessage(WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    EXPECT_EQ(picker.DoModal(), IDCANCEL);
    EXPECT_EQ(prompts.Captions(), std::vector<std::string>{"エラー"});
    EXPECT_TRUE(picker.GetPath().IsEmpty());
}

TEST_F(FolderPicker, PathsLongerThan240BytesAreRefused) {
    for (const std::size_t length : {std::size_t{240}, std::size_t{241}}) {
        SCOPED_TRACE(length);
        fixtures::TempDir dir;
        const std::size_t pad = length - dir.path().size() - 1;
        ASSERT_LT(pad, 250u);
        // Two levels, so that no single name is longer than the file system allows.
        const std::string path =
            dir.path() + "/" + std::string(pad / 2, 'a') + "/" + std::string(pad - pad / 2 - 1, 'b');
        ASSERT_EQ(path.size(), length);
        std::filesystem::create_directories(path);
        fixtures::PromptScript prompts;
        if (length > 240) {
            prompts.Expect("無効なフォルダです。別のフォルダを選択してください。", IDOK);
        }
        CDirectoryDialog picker;
        WhilePickerOpen([&](CDirectoryDialog& open) {
            Confirm(open, path);
            return true;
        });
        EXPECT_EQ(picker.DoModal(), length > 240 ? IDCANCEL : IDOK);
    }
}

TEST_F(FolderPicker, CardsAndImagesEnableOkOnlyWhenReadable) {
    fixtures::SysfsTree tree(dir_.file("sys"));
    tree.AddDisk("sdb", 8, 16, 4096, true);
    tree.AddPartition("sdb", "sdb1", 8, 17, 1, 64, 4000);
    tree.AddDeviceImage("sdb", 4096 * 512);
    tree.AddMount("/media/user/CARD", 8, 17, "vfat", "/dev/sdb1");
    tree.AddDisk("sdc", 8, 32, 0, true); // a reader without a card
    tree.AddDeviceImage("sdc", 0);
    tree.AddDisk("sdd", 8, 48, 4096, true); // its node is missing: it cannot be opened
    tree.AddDisk("vdb", 254, 16, 4096, false);
    tree.AddPartition("vdb", "vdb1", 254, 17, 1, 64, 4000);
    tree.AddMount("/srv/data", 254, 17, "ext4", "/dev/vdb1");
    const SystemRoots roots = tree.Roots();

    std::ofstream(dir_.file("card.img"), std::ios::binary) << std::string(4096, '\0');
    std::ofstream(dir_.file("empty.img"), std::ios::binary);
    std::filesystem::create_directories(dir_.file("folder"));

    struct Case {
        const char* name;
        std::string path;
        bool ok;
        const char* message; // null: none
    } cases[] = {
        {"a folder", dir_.file("folder"), true, nullptr},
        {"a card image", dir_.file("card.img"), true, nullptr},
        {"an empty image", dir_.file("empty.img"), false, nullptr},
        {"a card in a reader", roots.DeviceNodePath("sdb"), true, nullptr},
        {"the card's mounted partition", "/media/user/CARD", true, nullptr},
        {"a reader without a card", roots.DeviceNodePath("sdc"), false, nullptr},
        {"a reader that cannot be opened", roots.DeviceNodePath("sdd"), false,
         "このSDカードの記録データを読み込むことができません。\n実行ユーザの権限などを確認してください。(3:2)"
         "\n"},
        {"a fixed disk's mount is a folder", "/srv/data", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::PromptScript prompts;
        if (c.message != nullptr) {
            prompts.Expect(c.message, IDOK);
        }
        CDirectoryDialog picker;
        picker.SetSystemRoots(roots);
        picker.SetInitialFolder(CString::FromUtf8(dir_.path()));
        bool ok = false;
        WhilePickerOpen([&](CDirectoryDialog& open) {
            open.SelectPath(CString::FromUtf8(c.path));
            ok = OkEnabled(open);
            open.SendMessage(WM_COMMAND, IDCANCEL, 0);
            return true;
        });
        EXPECT_EQ(picker.DoModal(), IDCANCEL);
        EXPECT_EQ(ok, c.ok);
    }
}

TEST_F(FolderPicker, TypingReEnablesOkAndTheCardIsCheckedWhenConfirmed) {
    std::ofstream(dir_.file("empty.img"), std::ios::binary);
    std::ofstream(dir_.file("card.img"), std::ios::binary) << std::string(512, '\0');
    CDirectoryDialog picker;
    int step = 0;
    bool disabled = false;
    bool enabledAgain = false;
    WhilePickerOpen([&](CDirectoryDialog& open) {
        switch (step++) {
        case 0:
            open.SelectPath(CString::FromUtf8(dir_.file("empty.img")));
            disabled = !OkEnabled(open);
            open.SetDlgItemText(CDirectoryDialog::kIdcPath, CString::FromUtf8(dir_.path()));
            enabledAgain = OkEnabled(open);
            // The unreadable image typed in is refused at OK.
            Confirm(open, dir_.file("empty.img"));
            return false;
        default:
            Confirm(open, dir_.file("card.img"));
            return true;
        }
    });
    EXPECT_EQ(picker.DoModal(), IDOK);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(enabledAgain);
    EXPECT_EQ(picker.GetPath().ToUtf8(), dir_.file("card.img"));
}

TEST_F(FolderPicker, TheNewStyleOffersANewFolder) {
    CDirectoryDialog picker;
    picker.UseNewDialogStyle();
    picker.SetInitialFolder(CString::FromUtf8(dir_.path()));
    bool shown = false;
    WhilePickerOpen([&](CDirectoryDialog& open) {
        shown = open.GetDlgItem(CDirectoryDialog::kIdcNewFolder)->IsWindowVisible() != FALSE;
        open.SendMessage(WM_COMMAND, MAKEWPARAM(CDirectoryDialog::kIdcNewFolder, BN_CLICKED), 0);
        open.SendMessage(WM_COMMAND, IDOK, 0);
        return true;
    });
    EXPECT_EQ(picker.DoModal(), IDOK);
    EXPECT_TRUE(shown);
    EXPECT_EQ(picker.GetPath().ToUtf8(), dir_.file("新しいフォルダー"));
    EXPECT_TRUE(std::filesystem::is_directory(dir_.file("新しいフォルダー")));
}

// The folder trees of pickers whose window still exists, shown or not.
int FolderTreesLeft() {
    int trees = 0;
    for (QWidget* w : QApplication::allWidgets()) {
        auto* tree = qobject_cast<QTreeView*>(w);
        if (tree != nullptr && qobject_cast<QFileSystemModel*>(tree->model()) != nullptr) {
            ++trees;
        }
    }
    return trees;
}

TEST_F(FolderPicker, AClosedPickerNoLongerFollowsTheFolders) {
    std::filesystem::create_directories(dir_.file("gone/inner"));
    {
        CDirectoryDialog picker;
        picker.SetInitialFolder(CString::FromUtf8(dir_.file("gone/inner")));
        int step = 0;
        // Open long enough for the tree to read and watch the folders it shows.
        WhilePickerOpen([&](CDirectoryDialog& open) {
            if (++step < 50) {
                return false;
            }
            open.SendMessage(WM_COMMAND, IDCANCEL, 0);
            return true;
        });
        EXPECT_EQ(picker.DoModal(), IDCANCEL);
        EXPECT_EQ(FolderTreesLeft(), 0);
    }
    EXPECT_EQ(FolderTreesLeft(), 0);
    // The folder it showed goes away while nothing deletes the closed window's remains.
    std::filesystem::remove_all(dir_.file("gone"));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(FolderTreesLeft(), 0);
}

} // namespace
