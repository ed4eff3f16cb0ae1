#include "platform/core/thread.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_lines.h"
#include "platform/ui/prompt_service.h"
#include "platform/ui/ui_dispatcher.h"
#include "tests/fixtures/prompt_script.h"
#include "tests/platform/ui/ui_test_support.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>
#include <atomic>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace ui_test;

namespace {

CString Text(const char* utf8) {
    return CString::FromUtf8(utf8);
}

TEST(PromptService, AScriptAnswersInOrderAndSeesTextAndCaption) {
    fixtures::PromptScript script;
    script.Expect("保存しますか?", IDYES).Expect("本当に?", IDNO);
    EXPECT_EQ(IDYES, AfxMessageBox(Text("保存しますか?"), MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(IDNO, CPromptService::Get().Ask(Text("本当に?"), Text("確認"), MB_YESNO));
    EXPECT_EQ((std::vector<std::string>{"保存しますか?", "本当に?"}), script.Shown());
    EXPECT_EQ((std::vector<std::string>{"Corvane", "確認"}), script.Captions());
}

TEST(PromptService, ABoxNobodyExpectedFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(
        {
            fixtures::PromptScript script;
            AfxMessageBox(CString::FromUtf8("予定外"), MB_OKCANCEL);
        },
        "unexpected message box");
    EXPECT_NONFATAL_FAILURE(
        {
            fixtures::PromptScript script;
            script.Expect("来ない", IDOK);
        },
        "expected message box not shown");
}

TEST(PromptService, AnUnansweredBoxGivesTheAnswerOfClosingIt) {
    EXPECT_EQ(IDOK, CPromptService::DismissAnswer(MB_OK | MB_ICONERROR));
    EXPECT_EQ(IDCANCEL, CPromptService::DismissAnswer(MB_OKCANCEL));
    EXPECT_EQ(IDNO, CPromptService::DismissAnswer(MB_YESNO));
    EXPECT_EQ(IDCANCEL, CPromptService::DismissAnswer(MB_YESNOCANCEL));
    EXPECT_EQ(IDABORT, CPromptService::DismissAnswer(MB_ABORTRETRYIGNORE));
}

// A worker asks while the user-interface thread waits for that worker with a time limit: the
// wait shows the box, the worker gets its answer and ends, and the wait ends long before the limit.
TEST(PromptService, AWorkerAsksWhileTheUserInterfaceThreadWaitsForIt) {
    fixtures::PromptScript script;
    script.Expect("中断しますか?", IDYES);
    std::atomic<int> answer{0};
    std::atomic<bool> askedOnUiThread{true};
    CWinThread worker;
    ASSERT_TRUE(worker.Create(
        [&]() {
            answer = AfxMessageBox(Text("中断しますか?"), MB_YESNO);
            askedOnUiThread = IsUiThread();
            return 0u;
        },
        CREATE_SUSPENDED));
    worker.ResumeThread();
    EXPECT_EQ(WAIT_OBJECT_0, WaitServingPrompts(worker, 60000));
    EXPECT_EQ(IDYES, answer.load());
    EXPECT_FALSE(askedOnUiThread.load());
}

// The same from inside a dialog's handler while its modal loop runs, and from a worker whose
// boxes belong to the dialog as its main window.
TEST(PromptService, AWorkerOfADialogAsksDuringTheModalRun) {
    fixtures::PromptScript script;
    script.Expect("一つ目", IDOK).Expect("二つ目", IDCANCEL);
    CDialog dlg(60002);
    std::vector<int> answers;
    DWORD waited = WAIT_FAILED;
    WhenShown([&]() {
        CWinThread worker;
        worker.Create(
            [&]() {
                answers.push_back(AfxMessageBox(Text("一つ目"), MB_OK));
                answers.push_back(AfxMessageBox(Text("二つ目"), MB_OKCANCEL));
                return 0u;
            },
            CREATE_SUSPENDED);
        worker.SetMainWindow(dlg.m_hWnd);
        worker.ResumeThread();
        waited = WaitServingPrompts(worker, 60000);
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(WAIT_OBJECT_0, waited);
    EXPECT_EQ((std::vector<int>{IDOK, IDCANCEL}), answers);
}

// Without a wait that serves prompts, the ordinary event loop shows a worker's box.
TEST(PromptService, TheEventLoopShowsAWorkersBoxToo) {
    fixtures::PromptScript script;
    script.Expect("ループ", IDRETRY);
    CDialog dlg(60002);
    std::atomic<int> answer{0};
    CWinThread worker;
    WhenShown([&]() {
        worker.Create([&]() {
            answer = AfxMessageBox(Text("ループ"), MB_RETRYCANCEL);
            CUiDispatcher::Get()->Post([&]() { dlg.EndDialog(IDOK); });
            return 0u;
        });
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(WAIT_OBJECT_0, worker.Wait(60000));
    EXPECT_EQ(IDRETRY, answer.load());
}

TEST(PromptService, ABoundedWaitEndsWhenTheTimeIsUp) {
    std::atomic<bool> release{false};
    CWinThread worker;
    worker.Create([&]() {
        while (!release) {
            WaitForThreadMessage(5);
        }
        return 0u;
    });
    EXPECT_EQ(WAIT_TIMEOUT, WaitServingPrompts(worker, 20));
    release = true;
    EXPECT_EQ(WAIT_OBJECT_0, WaitServingPrompts(worker, 60000));
    EXPECT_EQ(WAIT_FAILED, WaitServingPrompts(CWinThread(), 10));
}

TEST(PromptService, AWindowsBoxCarriesItsCaptionOrTheProgramsName) {
    fixtures::PromptScript script;
    script.Expect("保存しました。", IDOK).Expect("削除しますか?", IDYES);
    CDialog dlg(60002);
    int second = 0;
    WhenShown([&]() {
        dlg.MessageBox(Text("保存しました。"));
        second = dlg.MessageBox(Text("削除しますか?"), Text("確認"), MB_YESNO | MB_ICONQUESTION);
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(IDYES, second);
    EXPECT_EQ((std::vector<std::string>{"Corvane", "確認"}), script.Captions());
}

// A Qt box with a short text and a long caption is wide enough for the caption's whole text in the
// title bar, beside the title bar's buttons.
TEST(PromptService, AQtBoxIsWideEnoughForItsCaption) {
    const struct {
        const char* text;
        const char* caption;
    } cases[] = {
        {"完了しました", "SDカードへの書き込みに失敗しました"},
        {"OK?", "記録設定データを維持してクイックフォーマット"},
    };
    // The Qt box itself, not the tests' stand-in.
    IPromptPresenter* standIn = CPromptService::Get().SetPresenter(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        int width = 0;
        int needed = 0;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            QFont title = box->font();
            title.setBold(true);
            needed = QFontMetrics(title).horizontalAdvance(box->windowTitle());
            width = box->width();
            box->buttons().front()->click();
        });
        EXPECT_EQ(IDOK, CPromptService::Get().Ask(Text(c.text), Text(c.caption), MB_OK, 0));
        ASSERT_GT(needed, 0);
        // The window's icon and buttons take a hundred pixels of a title bar at the least.
        EXPECT_GE(width, needed + 100);
    }
    CPromptService::Get().SetPresenter(standIn);
}

// Lines of Japanese text break where Japanese allows: never before 、。ん or a closing bracket,
// never after an opening one, never inside a Latin word; the text's own breaks stay. Every
// character is one unit wide here.
TEST(MessageLines, BreakWhereJapaneseTextMayBreak) {
    const struct {
        const char* what;
        const char* text;
        int maxWidth;
        const char* lines;
    } cases[] = {
        {"fits: unchanged", "変更できません。", 8, "変更できません。"},
        {"not before ん and 。", "あいうえおかきくけこできません。", 14,
         "あいうえおかきくけこできま\nせん。"},
        {"not before 、", "あいうえお、かきく", 5, "あいうえ\nお、かきく"},
        {"not after 「 nor before 」", "あいうえ「かき」", 5, "あいうえ\n「かき」"},
        {"not inside a Latin word", "設定はSDHC", 4, "設定は\nSDHC"},
        {"at a space, which goes", "abc def ghi", 7, "abc def\nghi"},
        {"the text's own breaks stay", "一行目\n二行目です", 10, "一行目\n二行目です"},
        {"too long to break keeps a line of its own", "ab12345678cd", 4, "ab12345678cd"},
    };
    const auto width = [](QStringView line) { return static_cast<int>(line.size()); };
    for (const auto& c : cases) {
        EXPECT_EQ(BreakMessageLines(QString::fromUtf8(c.text), width, c.maxWidth).toStdString(), c.lines)
            << c.what;
    }
}

// The lines a label shows: its text's own lines, each broken at the label's width when it wraps.
QStringList ShownLines(const QLabel& label) {
    QStringList shown;
    for (const QString& line : label.text().split(QChar('\n'))) {
        if (!label.wordWrap()) {
            shown.push_back(line);
            continue;
        }
        QTextLayout layout(line, label.font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine part = layout.createLine(); part.isValid(); part = layout.createLine()) {
            part.setLineWidth(label.contentsRect().width());
            shown.push_back(line.mid(part.textStart(), part.textLength()));
        }
        layout.endLayout();
    }
    return shown;
}

// The message refusing a model shows in a Qt box with its lines broken where Japanese allows.
TEST(PromptService, AQtBoxBreaksAJapaneseMessageWhereJapaneseAllows) {
    const std::string message =
        "現在のSDカードの設定では希望される機種の記録設定に変更することはできません。\n"
        "希望される機種に変更したい場合は一度SDカードをフォーマットしてください。";
    IPromptPresenter* standIn = CPromptService::Get().SetPresenter(nullptr);
    QStringList lines;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        lines = ShownLines(*label);
        box->buttons().front()->click();
    });
    EXPECT_EQ(IDOK, CPromptService::Get().Ask(Text(message.c_str()), Text("記録設定"), MB_OK, 0));
    CPromptService::Get().SetPresenter(standIn);
    ASSERT_GT(lines.size(), 2) << "the box breaks its long lines";
    QString whole;
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        ASSERT_FALSE(line.isEmpty());
        EXPECT_FALSE(QStringLiteral("ん。、").contains(line.front()));
        whole += line;
    }
    EXPECT_EQ(whole, QString::fromStdString(message).remove(QChar('\n')));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("希望される機種に変更"));
    })) << "the message's own break";
}

} // namespace
