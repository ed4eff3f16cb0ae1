/*
 * Plays the part of a page engine by writing each accepted step to one log and answering from the
 * settings in it. The engine, its environments and their views share that log, so it outlives
 * whichever of them goes first. Views and their results are delivered through the UI dispatcher,
 * so the queue must run before a caller sees them.
 */
#include "platform/web/null_page_engine.h"

#include "platform/ui/ui_dispatcher.h"

#include <QBuffer>
#include <QImage>

namespace {

// Answers reach the owner through the queue, and only while the view is open.
class NullPageView : public CPageView {
public:
    explicit NullPageView(std::shared_ptr<NullPageLog> log) : log_(std::move(log)) {}
    // Queued answers hold their own reference to this flag, so they can still read it after the
    // view is gone.
    ~NullPageView() override { *open_ = false; }

    void SetNavigationCompleted(std::function<void(bool)> handler) override {
        navigated_ = std::move(handler);
    }

    bool NavigateToString(const QString& html) override {
        if (!*open_ || log_->refuseNavigation) {
            return false;
        }
        log_->pages.append(html);
        const bool succeeded = !log_->failNavigation;
        // The handler is copied now: one set after this call does not receive this navigation's
        // result.
        Later([handler = navigated_, succeeded]() {
            if (handler) {
                handler(succeeded);
            }
        });
        return true;
    }

    bool ExecuteScript(const QString& script) override {
        if (!*open_ || log_->refuseScripts) {
            return false;
        }
        log_->scripts.append(script);
        return true;
    }

    void SetVisible(bool visible) override { log_->visible = visible; }
    void SetBounds(const RECT& bounds) override { log_->bounds = bounds; }

    bool CapturePreview(std::function<void(bool, QByteArray)> done) override {
        if (!*open_) {
            return false;
        }
        ++log_->captures;
        QByteArray jpeg;
        // Unreadable reports success with bytes that are no image, so the caller's decoding is put
        // to the test; Failure reports false with an empty array.
        switch (log_->capture) {
        case NullPageLog::Capture::Picture: {
            QImage picture(log_->pictureSize, QImage::Format_RGB32);
            picture.fill(log_->pictureColour);
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "JPEG");
            break;
        }
        case NullPageLog::Capture::Unreadable:
            jpeg = QByteArray("not a picture");
            break;
        case NullPageLog::Capture::Failure:
            break;
        }
        const bool succeeded = log_->capture != NullPageLog::Capture::Failure;
        Later([done = std::move(done), succeeded, jpeg]() { done(succeeded, jpeg); });
        return true;
    }

    void Close() override {
        *open_ = false;
        // Counts each call, even on a view already closed; destroying a view without closing it
        // adds nothing.
        ++log_->closes;
        log_->visible = false;
    }

private:
    void Later(std::function<void()> call) {
        // Captures the flag and not the view, which may be deleted before the call runs.
        CUiDispatcher::Get()->Post([open = open_, call = std::move(call)]() {
            if (*open) {
                call();
            }
        });
    }

    std::shared_ptr<NullPageLog> log_;
    std::shared_ptr<bool> open_ = std::make_shared<bool>(true);
    std::function<void(bool)> navigated_;
};

class NullPageEnvironment : public CPageEnvironment {
public:
    explicit NullPageEnvironment(std::shared_ptr<NullPageLog> log) : log_(std::move(log)) {}

    void CreateView(HWND host, std::function<void(std::unique_ptr<CPageView>)> done) override {
        std::shared_ptr<NullPageLog> log = log_;
        // Holds the log itself, so the environment may go away first; failView is read when the
        // call runs, not when the view is requested.
        CUiDispatcher::Get()->Post([log, host, done = std::move(done)]() {
            if (log->failView) {
                done(nullptr);
                return;
            }
            ++log->views;
            log->host = host;
            done(std::make_unique<NullPageView>(log));
        });
    }

private:
    std::shared_ptr<NullPageLog> log_;
};

} // namespace

PageEngine NullPageEngine(std::shared_ptr<NullPageLog> log) {
    // Answers at once, since CreatePageEnvironment already posts the engine's call;
    // failEnvironment is read anew on each call, and refused ones are not counted.
    return [log](std::function<void(std::shared_ptr<CPageEnvironment>)> done) {
        if (log->failEnvironment) {
            done(nullptr);
            return;
        }
        ++log->environments;
        done(std::make_shared<NullPageEnvironment>(log));
    };
}
