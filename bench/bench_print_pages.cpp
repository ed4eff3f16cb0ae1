// Printing stills of a two-camera recording (640 x 480 and 320 x 240, 36 frames, a key frame every
// 36): composing a four-frame page of both cameras with the first de-warped through its view
// (decode, render, encode, draw) against libavcodec decoding the same access units of both
// streams and scaling the page's eight pictures to their boxes on one thread; and printing nine
// one-frame pages into a PDF against QPdfWriter writing the same nine pictures, drawn at the same
// sizes, on one thread.
#include "cardformat/card_model_table.h"
#include "export/print_preview_dlg.h"
#include "loading/card_reader.h"
#include "platform/ui/dialog.h"
#include "platform/ui/print_dialog.h"
#include "platform/ui/prompt_service.h"
#include "playback/play_data.h"
#include "resources/corvane_resources.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/fixtures/temp_dir.h"
#include "views/d3d_view.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

namespace {

// Both the length of each clip and its key frame interval, so frame 0 is the one key frame and
// reaching any later frame means decoding from the start.
constexpr int kFrames = 36;
constexpr BYTE kType = CPlayData::kTypeRawNormal;

// Creates the application on the first call and leaves it in place until the process ends. argc
// and argv are static because QApplication keeps referring to them after its constructor returns.
void EnsureApplication() {
    static int argc = 1;
    static char name[] = "bench_print_pages";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        // Qt picks its platform plugin in the QApplication constructor, so the variable has to be
        // set before that.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        InitCorvaneResources();
    }
}

// The clips stay beside the image path because the reference benchmarks decode their access units
// directly, without going through the card.
struct Card {
    fixtures::TempDir dir;
    fixtures::H264Clip main;
    fixtures::H264Clip sub;
    std::string path;
};

// Builds the card on the first call and hands out the same one afterwards, so every benchmark here
// works on identical pictures.
Card& TheCard() {
    static std::unique_ptr<Card> card;
    if (card) {
        return *card;
    }
    card = std::make_unique<Card>();
    fixtures::CardImage::Options options;
    options.sectors = 1u << 19;
    // The lookup result is dereferenced at once, so model number 31 must be in the table.
    options.storedModelId = FindCardModelByNumber(31)->storedId;
    options.normalSectors = 200000;
    options.eventSectors = 1000;
    options.logSectors = 256;
    fixtures::CardImage image(card->dir.file("card.img"), options);
    card->main = fixtures::NumberedH264Clip(640, 480, kFrames, kFrames);
    card->sub = fixtures::NumberedH264Clip(320, 240, kFrames, kFrames, 100);
    fixtures::RecordedAreaPlan plan;
    plan.frames = kFrames;
    plan.sizeCode = 4;
    plan.cameras = 2;
    plan.subSizeCode = 2;
    // The plan holds only pointers to the clips, which is why both are encoded into the card
    // before this point.
    plan.clip = &card->main;
    plan.subClip = &card->sub;
    plan.audio = false;
    image.AddRecordedArea(plan);
    image.Write();
    card->path = image.path();
    return *card;
}

// A data set with the first recording loaded. The reader is declared before the data, so it
// outlives the data set that was given its address. Callers must check ok before using data.
struct Opened {
    CCardReader reader;
    CPlayData data;
    bool ok = false;
    Opened() {
        data.SetRawSourceInfo(CString::FromUtf8(TheCard().path), 1, CRawCardData::kCardSource, &reader);
        // The order matters: the list job finds the recordings, the selection picks number 0, and
        // the data job then loads it. A failed list job leaves ok false and skips the rest.
        ok = data.RunJob(CPlayData::kJobListRead, kFamilyRaw) == 1;
        if (ok) {
            data.SelectRecording(kType, 0);
            // The two cameras are expected to come back as a single channel; another count leaves
            // ok false.
            ok = data.RunJob(CPlayData::kJobDataRead, kFamilyRaw) == 1 && data.GetChannelCount() == 1;
        }
    }
};

// Runs act inside the preview's modal run, then closes it.
void InPreview(CPrintPreviewDLG& preview, const std::function<void(CPrintPreviewDLG&)>& act) {
    // Queued before DoModal because that call blocks; the timer fires once the modal loop handles
    // events. Capturing by reference works since this function stays on the stack until the dialog
    // closes.
    QTimer::singleShot(0, [&]() {
        // Takes the most recently opened dialog, which must be the preview itself, as the cast
        // result is used unchecked.
        auto* shown = dynamic_cast<CPrintPreviewDLG*>(CDialog::GetOpenDialogs().back());
        act(*shown);
        // Cancel ends the modal run; without it DoModal would not return and the benchmark would
        // hang.
        shown->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    preview.DoModal();
}

// Sends the command a button press would send. SendMessage returns after the handler has run, so
// the handler's work falls inside the caller's timing.
void Click(CWnd& dialog, int id) {
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

// One rectangle per camera, main first, each the full picture size of the clips in TheCard.
const std::vector<CRect> kWhole{CRect(0, 0, 640, 480), CRect(0, 0, 320, 240)};
const int kAngles[2] = {0, 0};

// A view of the first camera set up for its enlarged flat projection (display type 2).
struct FlatView {
    // Declared before the views so that it is destroyed after them; their devices are created on
    // its window.
    CDialog owner{61001};
    CD3DView view;
    CD3DView second;
    bool ok = false;
    FlatView() {
        // The window must exist before its handle is passed to CreateDevice.
        owner.Create(61001);
        ok = view.CreateDevice(owner.GetSafeHwnd(), 640, 480) &&
             second.CreateDevice(owner.GetSafeHwnd(), 320, 240);
        // Only the first view gets a shape, mesh and camera; the second has just its device.
        view.SetImageShape(0.5f, 0.5f, 0.75f, 1.0f);
        view.ResetCamera();
        view.ResetView(2);
        view.BuildMesh(2);
        view.ApplyCamera(2);
    }
};

// The timing loop runs inside the preview's modal run, so opening and closing the dialog are not
// measured.
void BM_ComposeTwoCameraFourFramePage(benchmark::State& state) {
    EnsureApplication();
    Opened opened;
    FlatView views;
    if (!opened.ok || !views.ok) {
        state.SkipWithError("the recording or the views did not open");
        return;
    }
    CPrintPreviewDLG preview;
    preview.SetupTwoCameraSelection(kType, &opened.data, 0, 8, 1, 10, 0x02, 0, 0, 0, kWhole, kAngles,
                                    &views.view, &views.second);
    std::int64_t pages = 0;
    InPreview(preview, [&](CPrintPreviewDLG& p) {
        // Chosen once before the loop, so the change of layout is not timed.
        Click(p, CPrintPreviewDLG::kIdcFourFrames);
        for (auto _ : state) {
            // Page 2 (frames 4 to 7 of both cameras), de-warped, and its image.
            Click(p, CPrintPreviewDLG::kIdcNextPage);
            const QImage page = p.ComposePageImage();
            benchmark::DoNotOptimize(page.constBits());
            state.PauseTiming();
            // Returns to page 1 with the clock stopped, so that the next iteration's click lands
            // on page 2 again.
            Click(p, CPrintPreviewDLG::kIdcPrevPage);
            state.ResumeTiming();
            ++pages;
        }
    });
    // kIsRate divides the count by the measured time, which is wall time because of UseRealTime
    // below.
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}

// One stream's decoder and a scaler to a box.
struct Stream {
    AVCodecContext* context = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    std::vector<std::uint8_t> input;
    std::vector<std::uint8_t> bgr;
    Stream() {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        context = avcodec_alloc_context3(codec);
        context->thread_count = 1;
        // Asks the decoder to give out each picture without holding it back for reordering; Decode
        // expects a frame straight after each packet.
        context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        avcodec_open2(context, codec, nullptr);
    }
    // The scaler may still be null here if Scale was never called; sws_freeContext accepts that.
    ~Stream() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
    // Returns true if this unit yielded a picture, which stays in frame until the next call. Units
    // must come in order from a key frame, since the later ones refer to earlier pictures.
    bool Decode(const fixtures::Bytes& unit) {
        input.assign(unit.begin(), unit.end());
        // libavcodec may read past the end of a packet, so the input needs zeroed padding; the
        // packet size leaves it out.
        input.resize(unit.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = input.data();
        packet->size = static_cast<int>(unit.size());
        avcodec_send_packet(context, packet);
        return avcodec_receive_frame(context, frame) == 0;
    }
    void Scale(int width, int height) {
        // Reuses the scaler while sizes and pixel format stay the same, so its setup is paid only
        // when one of them changes.
        scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                      static_cast<AVPixelFormat>(frame->format), width, height,
                                      AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        // Three bytes a pixel with no row padding: a 110 x 83 box takes 110 * 83 * 3 = 27390
        // bytes, with a stride of 330.
        bgr.resize(static_cast<std::size_t>(width) * height * 3);
        std::uint8_t* planes[4] = {bgr.data(), nullptr, nullptr, nullptr};
        int strides[4] = {width * 3, 0, 0, 0};
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    }
};

void BM_ReferenceDecodeAndScaleEightPictures(benchmark::State& state) {
    const Card& card = TheCard();
    Stream main, sub;
    std::int64_t pages = 0;
    for (auto _ : state) {
        // Drops the reference pictures of the previous round, so frame 0 starts afresh while the
        // decoders stay open.
        avcodec_flush_buffers(main.context);
        avcodec_flush_buffers(sub.context);
        // From the key frame to frame 7; frames 4 to 7 of each camera scaled to their boxes.
        for (int f = 0; f < 8; ++f) {
            if (!main.Decode(card.main.frames[f]) || !sub.Decode(card.sub.frames[f])) {
                state.SkipWithError("a frame did not decode");
                return;
            }
            // Frames 0 to 3 are decoded only because the later ones need them. Four frames from
            // each of two cameras make the page's eight pictures.
            if (f >= 4) {
                main.Scale(110, 83);
                sub.Scale(110, 83);
            }
        }
        benchmark::DoNotOptimize(main.bgr.data());
        benchmark::DoNotOptimize(sub.bgr.data());
        ++pages;
    }
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}

// Answers the print's confirmation and names its PDF.
struct Answers : IPromptPresenter, IPrintPresenter {
    // Set by the caller after construction and read only when the print asks for the file. The two
    // members below install this object as presenter while it is being built, and the destructor
    // puts the earlier presenters back.
    std::string path;
    IPromptPresenter* previousPrompt = CPromptService::Get().SetPresenter(this);
    IPrintPresenter* previousPrint = CPrintService::Get().SetPresenter(this);
    ~Answers() override {
        CPromptService::Get().SetPresenter(previousPrompt);
        CPrintService::Get().SetPresenter(previousPrint);
    }
    int Present(const PromptRequest&) override { return IDOK; }
    int PrintSetup(PrintSettings&, HWND) override { return IDCANCEL; }
    int AskPdfFile(CString& out, const CString&, HWND) override {
        out = CString::FromUtf8(path);
        return IDOK;
    }
};

void BM_PrintNinePagesToPdf(benchmark::State& state) {
    EnsureApplication();
    Opened opened;
    if (!opened.ok) {
        state.SkipWithError("the recording did not open");
        return;
    }
    fixtures::TempDir dir;
    Answers answers;
    answers.path = dir.file("stills.pdf");
    CPrintPreviewDLG preview;
    preview.SetupSelection(kType, &opened.data, 0, 9, 1, 1, 0, 0, kWhole, kAngles);
    std::int64_t pages = 0;
    InPreview(preview, [&](CPrintPreviewDLG& p) {
        for (auto _ : state) {
            Click(p, CPrintPreviewDLG::kIdcPrint);
            // One click prints the whole nine-frame selection, one frame a page, and each
            // iteration names the same file.
            pages += 9;
        }
    });
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}

void BM_ReferenceQPdfWriterNinePages(benchmark::State& state) {
    EnsureApplication();
    const Card& card = TheCard();
    // The same nine pictures as the print decodes, as JPEG bytes decoded for every page.
    Stream main;
    std::vector<QByteArray> jpegs;
    for (int f = 0; f < 9; ++f) {
        main.Decode(card.main.frames[f]);
        main.Scale(640, 480);
        // This image wraps the stream's buffer without copying it, so it has to be saved before
        // the next Scale overwrites the pixels.
        QImage image(main.bgr.data(), 640, 480, 640 * 3, QImage::Format_BGR888);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        jpegs.push_back(bytes);
    }
    fixtures::TempDir dir;
    std::int64_t pages = 0;
    for (auto _ : state) {
        QPdfWriter writer(QString::fromStdString(dir.file("reference.pdf")));
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        const int w = writer.width(), h = writer.height();
        for (int p = 0; p < 9; ++p) {
            // The writer already starts on a first page, so a new one is asked for only before
            // pages 2 to 9.
            if (p > 0) {
                writer.newPage();
            }
            QImage picture;
            picture.loadFromData(jpegs[static_cast<std::size_t>(p)], "JPG");
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The box is a third of the page high, 4:3, centred across, with its bottom edge at
            // mid-page. With h = 12000 it is 5333 x 4000, its left edge at w / 2 - 2666 and its
            // top at 2000.
            painter.drawImage(QRect(w / 2 - (h / 3) * 2 / 3, h / 2 - h / 3, (h / 3) * 4 / 3, h / 3), picture);
        }
        // Ending the painter finishes the document, so that work is timed too.
        painter.end();
        pages += 9;
    }
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ComposeTwoCameraFourFramePage)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceDecodeAndScaleEightPictures)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintNinePagesToPdf)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceQPdfWriterNinePages)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
